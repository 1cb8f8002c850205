// Typed access to the device property store.
#include "device/KVTProperties.h"

#include "platform/Exc.h"
#include "velkcomm/VCPropText.h"

// Gives typed access to a table of text properties by converting on each call. Getters fetch the
// stored text and decode it, and setters turn the value into text and pass it to setProperty
// together with the create flag. Only a missing key leads to the default; other exceptions reach
// the caller.
static const char* const kKeyDbgFile = "Dbg.File";
static const char* const kKeyDbgLevel = "Dbg.Level";

KVTProperties::KVTProperties(bool withDebugDefaults) : Properties(kDefaultCapacity) {
    if (withDebugDefaults) {
        putProperty(kKeyDbgFile, "stdout");
        putProperty(kKeyDbgLevel, "1");
    }
}

KVTProperties::~KVTProperties() = default;

bool KVTProperties::getBool(const String& key, const String& defaultText) {
    try {
        return textToFlag(getProperty(key).c_str());
    } catch (const PropNotFoundExc&) {
        // A default given as text goes through the same decoder as a stored value, so it follows
        // the same rules.
        return textToFlag(defaultText.c_str());
    }
}

bool KVTProperties::getBool(const String& key, bool defaultValue) {
    try {
        return textToFlag(getProperty(key).c_str());
    } catch (const PropNotFoundExc&) {
        return defaultValue;
    }
}

void KVTProperties::setBool(const String& key, bool value, bool create) {
    setProperty(key, String(flagToText(value)), create);
}

int KVTProperties::getInt(const String& key, const String& defaultText) {
    try {
        // A key that exists but holds no number does not fall back to the default: atoi turns such
        // text into 0.
        return textToInt(getProperty(key).c_str());
    } catch (const PropNotFoundExc&) {
        return textToInt(defaultText.c_str());
    }
}

int KVTProperties::getInt(const String& key, int defaultValue) {
    try {
        return textToInt(getProperty(key).c_str());
    } catch (const PropNotFoundExc&) {
        return defaultValue;
    }
}

void KVTProperties::setInt(const String& key, int value, bool create) {
    setProperty(key, intToText(value), create);
}

double KVTProperties::getDouble(const String& key, const String& defaultText) {
    try {
        return textToDouble(getProperty(key).c_str());
    } catch (const PropNotFoundExc&) {
        return textToDouble(defaultText.c_str());
    }
}

double KVTProperties::getDouble(const String& key, double defaultValue) {
    try {
        return textToDouble(getProperty(key).c_str());
    } catch (const PropNotFoundExc&) {
        // The typed default is returned as it is, without a detour through text that could round
        // it.
        return defaultValue;
    }
}

void KVTProperties::setDouble(const String& key, double value, bool create) {
    setProperty(key, doubleToText(value), create);
}
