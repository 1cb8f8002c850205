// CallbackOutputStream: output forwarded to a plug-in host.
#include "platform/CallbackOutputStream.h"

// Each write goes on at once as one notification to the source's client; after close() the source
// yields no client, so later writes are dropped.
void CallbackOutputStream::close() {
    if (getSource() != nullptr) {
        getSource()->close();
    }
}

void CallbackOutputStream::write(const uint8_t* buf, int offset, int length) {
    auto* src = dynamic_cast<CallbackStreamSource*>(getSource());
    // A length of 0 passes and still notifies the client.
    if (buf == nullptr || src == nullptr || offset < 0 || length < 0) {
        return;
    }
    CallbackClient* client = src->getClient();
    if (client == nullptr) {
        return;
    }
    client->notifyHost(CallbackClient::kNotifyOutput, buf + offset, length);
}
