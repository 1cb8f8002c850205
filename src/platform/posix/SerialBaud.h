// Line rates the terminal interface has no code for (14400, 56000, 128000,
// 256000), set through the kernel's free-rate request.
#pragma once

// True when the device accepted the rate.
bool setFreeBaudRate(int fd, int baud);
