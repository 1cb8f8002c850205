// Process-wide start and clean-up of the socket library, called by the first
// connect and by finalize/unload. Systems whose sockets need no start-up do
// nothing here.
#pragma once

// Throws SocketIOExc("WinSock v1.1", code) when the library cannot start.
void startWinSock();
// Throws SocketIOExc("WinSock v1.1", code) when the clean-up fails.
void stopWinSock();
