// The socket library of this system needs no start-up or clean-up.
#include "platform/WinSock.h"

void startWinSock() {}

void stopWinSock() {}
