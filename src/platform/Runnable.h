// Something a Thread can execute: the work loop of a listener, scanner or worker.
#pragma once

class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void run() = 0;
};
