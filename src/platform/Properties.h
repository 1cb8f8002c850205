// An ordered table of text keys and values with a fixed capacity, loaded from
// and stored to key=value text files. Configuration objects persist their
// settings through it; KVTProperties adds typed access on top.
#pragma once

#include <cstdio>

#include "platform/String.h"

class ASCIIInputStream;
class ASCIIOutputStream;

class Properties {
public:
    static constexpr int kDefaultCapacity = 256;
    static constexpr int kLineSize = 1024;  // longest line read or written: 1023 characters
    static constexpr char kCommentChar = '#';
    static constexpr char kSeparator = '=';

    struct Entry {
        String* key;    // owned
        String* value;  // owned
    };

    Properties();
    explicit Properties(int capacity);
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;
    virtual ~Properties();

    // Empties the table, then resizes it when capacity differs.
    virtual void setCapacity(int capacity);
    virtual void load(ASCIIInputStream* in, bool clearFirst);
    // Throws InvalidFilenameIOExc for an empty name, IOExc when it cannot be opened.
    virtual void load(const char* fileName, bool clearFirst);
    virtual void load();
    virtual void getProperty(String& out, const char* key, const char* defaultValue);
    virtual void getProperty(String& out, const String& key, const String& defaultValue);
    // Throws PropNotFoundExc when the key is absent.
    virtual void getProperty(String& out, const String& key);
    virtual String getPropertyWithPrefix(const char* prefix, const char* key, const char* defaultValue);
    virtual String getProperty(const char* key, const char* defaultValue);
    virtual String getProperty(const String& key, const String& defaultValue);
    // Throws PropNotFoundExc when the key is absent.
    virtual String getProperty(const String& key);
    // A missing key is added when create, else PropNotFoundExc.
    virtual void setProperty(const char* key, const char* value, bool create);
    virtual void setProperty(const String& key, const String& value, bool create);
    // Replaces or appends; false when a new key does not fit.
    virtual bool putProperty(const char* key, const char* value);
    virtual bool putProperty(const String& key, const String& value);
    virtual void store(ASCIIOutputStream* out, const char* header, bool timestamp);
    virtual void store(FILE* file, const char* header, bool timestamp);
    virtual void store();
    virtual void store(const char* header);
    virtual void store(ASCIIOutputStream* out, const char* header);
    // Throws InvalidFilenameIOExc for an empty name, IOExc when it cannot be opened.
    virtual void store(const char* fileName, const char* header);
    virtual void clear();
    virtual void setHeader(const char* header);
    virtual void getHeader(String& out);
    virtual String getHeader();
    // Strips blanks (space, tab) at both ends, then cuts at the first '#'.
    virtual String trim(const char* text);
    // Null when index is out of range.
    virtual Entry* getEntry(int index);
    virtual int getCount();
    virtual void parse(ASCIIInputStream* in, bool clearFirst);
    virtual Entry makeEntry(const String& key, const String& value);
    virtual void freeEntry(Entry* entry);
    virtual bool addEntry(Entry entry);
    virtual Entry* findEntry(const char* key);
    virtual void setValue(Entry* entry, const String& value);
    virtual void setFileName(const char* fileName);
    virtual String getFileName();

    int getCapacity() const { return capacity_; }

private:
    FILE* file_;
    String fileName_;
    String header_;
    Entry* p_propList_;
    int capacity_;
    int count_;
};
