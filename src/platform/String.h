// The library's text type: a NUL-terminated byte string in a buffer of known
// capacity, either owned (grows on demand) or wrapped around a caller's fixed
// buffer (never grows, truncates). Property tables and configuration objects use it.
#pragma once

class String {
public:
    String();                       // no buffer yet
    explicit String(int capacity);  // owned, zero-filled
    String(const char* text);       // NOLINT: implicit like a C string
    String(const String& other);
    String(char* buffer, int capacity);  // wraps the caller's buffer
    virtual ~String();

    virtual String& operator=(const char* text);
    virtual String& operator=(const String& other);
    virtual bool operator==(const char* text) const;
    virtual bool operator==(const String& other) const;
    virtual bool operator!=(const char* text) const;
    virtual bool operator!=(const String& other) const;

    virtual void assign(const char* bytes, int length);
    virtual void assign(const char* text);
    virtual void assign(const String& other);

    virtual bool equals(const char* text) const;
    virtual bool equals(const String& other) const;
    virtual bool equalsIgnoreCase(const char* text) const;
    virtual bool equalsIgnoreCase(const String& other) const;

    virtual int length() const;
    virtual char charAt(int pos) const;
    virtual int copyTo(char* out, int n) const;

    // Searches: 0-based positions, -1 when not found.
    virtual int indexOf(const String& s, int from = 0) const;
    virtual int indexOf(char c, int from = 0) const;
    virtual int findFirstOf(const String& set, int from = 0) const;
    virtual int findFirstNotOf(char c, int from = 0) const;
    virtual int findFirstNotOf(const String& set, int from = 0) const;
    // Backward searches; from = -1 (or beyond the end) starts at the last character.
    // lastIndexOf(String) returns the position of the occurrence's last character.
    virtual int lastIndexOf(const String& s, int from = -1) const;
    virtual int lastIndexOf(char c, int from = -1) const;
    virtual int findLastOf(const String& set, int from = -1) const;
    virtual int findLastNotOf(char c, int from = -1) const;
    virtual int findLastNotOf(const String& set, int from = -1) const;

    // end = -1 means the length; out stays unchanged when end <= begin.
    virtual void substring(String& out, int begin, int end) const;
    virtual String substring(int begin, int end = -1) const;
    virtual void toLower(String& out) const;
    virtual String toLower() const;
    virtual void toUpper(String& out) const;
    virtual String toUpper() const;
    virtual void concat(String& out, const String& other) const;
    virtual String operator+(const String& other) const;
    virtual void left(String& out, int n) const;
    virtual String left(int n) const;
    // Frees an owned buffer, then takes a new owned buffer of capacity bytes.
    virtual void allocate(int capacity);

    const char* c_str() const { return data_ ? data_ : ""; }
    char* getData() const { return data_; }
    int getCapacity() const { return capacity_; }
    bool isOwned() const { return owned_; }

private:
    // Copies this text into out with every character passed through map.
    void mapInto(String& out, char (*map)(char)) const;
    bool hasBuffer() const { return data_ != nullptr && capacity_ > 0; }
    void freeOwned();

    char* data_;
    int capacity_;
    bool owned_;
};
