// The serial device's handle owner: what every system shares.
#include "platform/SerialStreamSource.h"

SerialStreamSource::~SerialStreamSource() {
    close();
}
