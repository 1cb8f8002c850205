// Text forms in which configuration objects keep their values in a property
// store: flags, numbers and short lists ("2{0,2}"). Used by every
// configuration object's saveProperties/loadProperties.
#pragma once

#include "platform/String.h"

// "count{e1,e2,...}" from count texts stored width bytes apart ("0{}" for none).
String listToText(const char* elements, int count, int width);
// Stores at most maxCount elements, each into a width-byte slot of out (always
// NUL-terminated inside the slot); returns the number stored, 0 without braces.
int textToList(const char* text, int maxCount, int width, char* out);

// "true" / "false"; reading is true only for the exact text "true".
const char* flagToText(bool v);
bool textToFlag(const char* text);
// Numbers in a 32-byte text buffer: "%d", "%u", "%f".
String intToText(int v);
String uintToText(unsigned v);
String doubleToText(double v);
// atoi / strtod of the leading characters; 0 for none or a null text.
int textToInt(const char* text);
double textToDouble(const char* text);
