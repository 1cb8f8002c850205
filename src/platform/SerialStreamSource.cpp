// The serial device's handle owner: the parts every system shares.
#include "platform/SerialStreamSource.h"

SerialStreamSource::~SerialStreamSource() { close(); }
