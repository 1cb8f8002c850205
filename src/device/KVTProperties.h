// The device's property store: a Properties table with typed getters and
// setters for flags, integers and floating-point values. The instrument keeps
// its feature set in one.
#pragma once

#include "platform/Properties.h"
#include "platform/String.h"

class KVTProperties : public Properties {
public:
    // withDebugDefaults puts "Dbg.File"="stdout" and "Dbg.Level"="1".
    explicit KVTProperties(bool withDebugDefaults = false);
    ~KVTProperties() override;

    // Missing keys give the default; stored texts are decoded as flags
    // (only "true" is true), with atoi or with strtod.
    virtual bool getBool(const String& key, const String& defaultText);
    virtual bool getBool(const String& key, bool defaultValue);
    virtual void setBool(const String& key, bool value, bool create);
    virtual int getInt(const String& key, const String& defaultText);
    virtual int getInt(const String& key, int defaultValue);
    virtual void setInt(const String& key, int value, bool create);
    virtual double getDouble(const String& key, const String& defaultText);
    virtual double getDouble(const String& key, double defaultValue);
    virtual void setDouble(const String& key, double value, bool create);
};
