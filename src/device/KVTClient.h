// The protocol connection with one instrument: the handshake that opens it (a
// connection instance in class 1, the client's identity in class 2), the command
// exchange every class client uses, the instrument's identity and the disconnect.
#pragma once

#include <cstdint>

#include "velkcomm/VCCConnectionClass.h"
#include "velkcomm/VCCIdentityClass.h"
#include "velkcomm/VCPacket.h"

class KVTCInt;

class KVTClient {
public:
    static constexpr int kHandshakeTimeoutMs = 3000;  // every exchange of the handshake, query, delete
    static constexpr int kSendTimeoutMs = 2000;       // writing a command
    static constexpr int kSendTries = 3;
    static constexpr int kCmdBufSize = 110;   // handshake command, identity reply
    static constexpr int kSmallBufSize = 20;  // handshake reply, delete, identity query
    static constexpr uint8_t kClientIdentityInstance = 2;
    static constexpr uint8_t kHostIdentityInstance = 1;

    // p_int is not owned and must be open before connect().
    explicit KVTClient(KVTCInt* p_int);
    KVTClient(KVTCInt* p_int, const VCT_identity& identity);
    KVTClient(const KVTClient&) = delete;
    KVTClient& operator=(const KVTClient&) = delete;
    virtual ~KVTClient();

    // The identity the client presents in the handshake (528-byte record).
    virtual void setIdentity(const VCT_identity& record);
    virtual void getIdentity(VCT_identity& record);
    // Takes the connection record, then runs handshake(); returns its status.
    virtual int connect(const VCT_conn& conn);
    virtual int handshake();
    virtual void getConnRecord(VCT_conn& conn);
    // The interface is open and both proxies hold a connection instance.
    virtual bool isConnected();
    // Deletes the connection instance on the instrument (when there is one) and
    // forgets it, confirmed or not. 1, or 4 when the delete was not confirmed.
    virtual int disconnect();
    // Reads the instrument's own identity (class 2, instance 1).
    virtual int queryHostIdentity(VCT_identity& record);
    virtual uint8_t connInst();

    // Sends cmd and takes its reply. Returns 1 when a reply was received and
    // checked; nak is then 1 for a reply, or the instrument's status code for a
    // NAK (0 when no reply was examined). A time-out or a closed connection
    // gives 0. Replies are matched to commands by their header: frames that do
    // not echo the command's service, class, attribute and instance (a reply
    // that arrived after its own exchange had timed out, a heartbeat answer)
    // are dropped, and input left over from an earlier exchange is discarded
    // before the command goes out.
    virtual int exchange(VCPacket& cmd, VCPacket& reply, int timeoutMs, int& nak);
    // Fills in the connection instance of a command that has none (0) and
    // finalizes it again; other commands are left as they are (1).
    virtual int prepareCommand(VCPacket& cmd);
    // Validates a received frame of n body bytes: length, integrity, NAK.
    virtual int checkReply(int n, VCPacket& reply, int& nak);

    KVTCInt* deviceInterface() const { return p_int_; }
    VCCConnectionClass& connectionClass() { return connClass_; }
    VCCIdentityClass& identityClass() { return identClass_; }

private:
    // True when the received header answers the command header.
    static bool echoesCommand(const VCT_header& cmd, const VCT_header& reply);

    KVTCInt* p_int_;
    VCCConnectionClass connClass_;
    VCCIdentityClass identClass_;
};
