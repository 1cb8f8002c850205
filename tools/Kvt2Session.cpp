#include "Kvt2Session.h"

#include <cstdio>

namespace {
constexpr int kSuccess = KVT2_STATUS_BASE + 1;
}

Kvt2Error::Kvt2Error(const std::string& call, int status)
    : std::runtime_error(call + ": " + messageFor(status)), status_(status) {}

std::string Kvt2Error::messageFor(int status) {
  KVT2_ErrorInfo info{};
  info.code = status;
  kvt2dll_getLastError(&info);
  info.text[sizeof info.text - 1] = '\0';
  return info.text;
}

Kvt2Session::Kvt2Session(int handle, bool verbose) : handle_(handle), verbose_(verbose) {}

Kvt2Session::~Kvt2Session() {
  if (scanning_) kvt2dll_stopScan(handle_);
  if (connected_) kvt2dll_disconnect(handle_);
}

void Kvt2Session::check(const char* call, int status) {
  if (status != kSuccess) throw Kvt2Error(call, status);
}

void Kvt2Session::connect(const std::string& host, int commandTimeoutMs) {
  if (verbose_) std::fprintf(stderr, "connecting to %s ...\n", host.c_str());
  check("connect", kvt2dll_connectTCPIP(handle_, host.c_str(), commandTimeoutMs));
  connected_ = true;
  if (verbose_) {
    KVT2_Revision rev{};
    if (kvt2dll_getKVT2Revision(handle_, &rev) == kSuccess) {
      rev.name[sizeof rev.name - 1] = '\0';
      std::fprintf(stderr, "connected: %s %u.%u build %u\n", rev.name, unsigned(rev.major),
                   unsigned(rev.minor), unsigned(rev.build));
    } else {
      std::fprintf(stderr, "connected\n");
    }
  }
}

void Kvt2Session::disconnect() {
  if (scanning_) stopScan();
  if (connected_) {
    connected_ = false;
    check("disconnect", kvt2dll_disconnect(handle_));
  }
}

void Kvt2Session::startScan() {
  check("startScan", kvt2dll_startScan(handle_));
  scanning_ = true;
}

void Kvt2Session::stopScan() {
  scanning_ = false;
  check("stopScan", kvt2dll_stopScan(handle_));
}
