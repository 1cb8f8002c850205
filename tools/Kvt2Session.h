// One instrument connection of the kvt2 tool, on top of the exported C
// functions: every failing call becomes a Kvt2Error carrying the library's
// status value and message text.
#pragma once

#include "VelkKVT2API.h"

#include <stdexcept>
#include <string>

class Kvt2Error : public std::runtime_error {
public:
  Kvt2Error(const std::string& call, int status);
  int status() const { return status_; }
  // The library's text for a status value ("VelkKVT2 Error, ...").
  static std::string messageFor(int status);

private:
  int status_;
};

class Kvt2Session {
public:
  Kvt2Session(int handle, bool verbose);
  ~Kvt2Session();  // stops a running scan and disconnects
  Kvt2Session(const Kvt2Session&) = delete;
  Kvt2Session& operator=(const Kvt2Session&) = delete;

  void connect(const std::string& host, int commandTimeoutMs);
  void disconnect();
  int handle() const { return handle_; }

  // Throws Kvt2Error unless `status` is the success value.
  static void check(const char* call, int status);

  void startScan();
  void stopScan();
  bool scanning() const { return scanning_; }

private:
  int handle_;
  bool verbose_;
  bool connected_ = false;
  bool scanning_ = false;
};
