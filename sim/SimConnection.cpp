/*
 * Serves one client link on its own thread. run() reads length-prefixed frames, checks them and
 * passes the good ones to answer(), which applies the configured faults, asks the dispatcher and
 * sends the framed reply; a bad frame that still holds a header gets a NAK. close() can be called
 * from the link's thread or another one, and closed_, guarded by lock_, is how it tells run() and
 * pause() to stop. start() comes first, and the destructor closes and then joins.
 */
#include "SimConnection.h"

#include <chrono>
#include <cstring>

#include "SimFaults.h"
#include "SimLog.h"
#include "SimOptions.h"
#include "platform/Exc.h"
#include "platform/IOStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"
#include "velkcomm/VCPacket.h"
#include "velkcomm/VCPacketAsm.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCWire.h"

namespace {
// Any nonzero mask works: XOR with it always changes the integrity value.
constexpr uint16_t kIntegrityDamage = 0xA55A;
}

// p_integrity_ points at a member of this object, so the object must stay where it was built.
// Adding the id to the seed gives each connection its own repeatable garbage sequence.
SimConnection::SimConnection(int id, std::unique_ptr<IOStream> owned, IOStream* stream, bool serial,
                             SimDispatcher& dispatcher, SimFaults& faults, const SimOptions& options, SimStats& stats,
                             SimLog& log)
    : id_(id),
      owned_(std::move(owned)),
      p_stream_(stream),
      serial_(serial),
      dispatcher_(dispatcher),
      faults_(faults),
      stats_(stats),
      log_(log),
      p_integrity_(options.useChecksum16 ? static_cast<VCDataIntegrity*>(&checksum_) : &noIntegrity_),
      garbage_(options.seed + static_cast<uint32_t>(id)) {}

// Closing comes first so that run() is told to stop before join waits for it. This must not happen
// on the link's own thread, which cannot join itself.
SimConnection::~SimConnection() {
    close();
    join();
}

void SimConnection::start() {
    stats_.connectionsAccepted++;
    // Counted before the thread exists, so the decrement at the end of run() cannot come first.
    stats_.connectionsOpen++;
    thread_ = std::thread(&SimConnection::run, this);
}

void SimConnection::close() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Later calls return here, so the stream is closed once even when answer(), run() and the
        // destructor all get to this method.
        if (closed_) return;
        closed_ = true;
    }
    closedCv_.notify_all();
    try {
        p_stream_->close();
    } catch (...) {
        // the link is gone either way
    }
}

void SimConnection::join() {
    if (thread_.joinable()) thread_.join();
}

// Returns true when the full time has passed and false as soon as the link is closed, so a long
// delay does not hold up shutdown.
bool SimConnection::pause(int ms) {
    std::unique_lock<std::mutex> g(lock_);
    return !closedCv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return closed_; });
}

bool SimConnection::readExact(uint8_t* buf, int n) {
    InputStream* in = p_stream_->getInputStream();
    int got = 0;
    while (got < n) {
        // One read may deliver just part of a frame: 6 bytes may come as 2 and then 4. Zero or a
        // negative result ends the link.
        int r = in->read(buf, got, n - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

void SimConnection::send(const std::vector<uint8_t>& frame) {
    if (frame.empty()) return;
    log_.frame(SimLog::kFrames, "sent", id_, frame.data(), static_cast<int>(frame.size()));
    p_stream_->getOutputStream()->write(frame.data(), 0, static_cast<int>(frame.size()));
    stats_.repliesSent++;
}

// Builds a NAK or a normal reply in `out`. False means the payload is too long or the packet could
// not be completed, and `out` must then not be sent.
bool SimConnection::buildFrame(const SimReply& reply, const VCT_header& request, VCDataIntegrity* integrity,
                               std::vector<uint8_t>& out) {
    const int payload = reply.nakCode != 0 ? 1 : static_cast<int>(reply.payload.size());
    if (payload > VCPacket::kMaxLength - VCPacket::kMinLength) return false;
    out.assign(static_cast<size_t>(VCPacket::kMinCapacity + payload), 0);
    VCPacket pk(out.data(), static_cast<int>(out.size()));
    int status;
    if (reply.nakCode != 0) {
        status = VCPacketAsm::makeNak(pk, request, reply.nakCode, integrity);
    } else {
        pk.clear();
        pk.setHeader(reply.header);
        if (payload > 0) std::memcpy(pk.payload(), reply.payload.data(), static_cast<size_t>(payload));
        pk.setPayloadLength(payload);
        // Computed once header, payload and length are in place, so that it matches the bytes that
        // travel. Without an integrity method the field is 0.
        pk.setIntegrity(integrity ? integrity->compute(pk.integrityData(), pk.integrityLength()) : 0);
        status = pk.finalize();
    }
    if (status != e_vcerrSuccess) return false;
    out.resize(static_cast<size_t>(pk.totalSize()));
    return true;
}

void SimConnection::sendNak(const VCT_header& request, uint8_t code) {
    SimReply r;
    r.nakCode = code;
    std::vector<uint8_t> frame;
    // If even the NAK cannot be built, nothing is sent.
    if (buildFrame(r, request, p_integrity_, frame)) {
        stats_.naksSent++;
        send(frame);
    }
}

// One well-formed frame: faults first, then the dispatcher.
void SimConnection::answer(const VCT_header& h, const uint8_t* payload, int n) {
    // Order matters: closing wins over silence, silence over delay, and all of them over a NAK.
    // When one of these ends the request, or a NAK is injected, the dispatcher never sees it and
    // the session stays unchanged.
    SimFaults::Decision d = faults_.decide(h.classId, h.service);
    if (d.close) {
        log_.print(SimLog::kConnections, "[%d] closing the connection on purpose", id_);
        // Runs on the link's own thread, so it must not join; run() leaves its loop at the next
        // check of closed_.
        close();
        return;
    }
    if (d.silent) return;
    if (d.delayMs > 0 && !pause(d.delayMs)) return;

    SimReply reply;
    if (d.nakCode != 0)
        reply.nakCode = d.nakCode;
    else
        reply = dispatcher_.handle(h, payload, n, session_);
    log_.print(SimLog::kRequests, "[%d] class %u inst %u service %u attr %u -> %s %u", id_, h.classId, h.instance,
               h.service, h.attrId, reply.nakCode != 0 ? "NAK" : "ok",
               reply.nakCode != 0 ? reply.nakCode : static_cast<unsigned>(reply.payload.size()));
    if (!reply.send) return;

    std::vector<uint8_t> frame;
    // The dispatcher has already handled the request unless a NAK was injected; just the reply is
    // replaced by random bytes.
    if (d.garbage) {
        frame.resize(static_cast<size_t>(d.garbageBytes));
        for (uint8_t& b : frame) b = static_cast<uint8_t>(garbage_() & 0xFF);
        send(frame);
        return;
    }
    if (d.oversize && reply.nakCode == 0) {
        // pad the payload so that the length field reads as asked; the whole frame travels
        int wanted = static_cast<int>(d.oversizeLength) - VCPacket::kMinLength;
        // Padding only lengthens a reply; one that is already long enough goes out unchanged.
        if (wanted > static_cast<int>(reply.payload.size())) reply.payload.resize(static_cast<size_t>(wanted), 0);
    }
    // The client gets a NAK instead of waiting for a reply that could not be framed.
    if (!buildFrame(reply, h, p_integrity_, frame)) {
        sendNak(h, e_vcerrFatal);
        return;
    }
    if (d.corruptIntegrity && frame.size() >= 2) {
        // Damaged after the frame is complete, so the rest stays valid: 0x1234 becomes 0xB76E.
        uint16_t v = getBE16(&frame[frame.size() - 2]) ^ kIntegrityDamage;
        putBE16(&frame[frame.size() - 2], v);
    }
    if (reply.nakCode != 0) stats_.naksSent++;
    send(frame);
}

void SimConnection::run() {
    log_.print(SimLog::kConnections, "[%d] %s link open", id_, serial_ ? "serial" : "TCP");
    try {
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock_);
                if (closed_) break;
            }
            uint8_t len[VCPacket::kLengthFieldSize];
            if (!readExact(len, VCPacket::kLengthFieldSize)) break;
            const int length = getBE16(len);
            // The length counts the bytes after the length field: 0x00 0x1E means 30 more. The
            // field is kept in front because the packet offsets start there. Two bytes limit the
            // length to 65535.
            body_.assign(static_cast<size_t>(length) + VCPacket::kLengthFieldSize, 0);
            std::memcpy(body_.data(), len, sizeof len);
            if (length > 0 && !readExact(body_.data() + VCPacket::kLengthFieldSize, length)) break;
            stats_.framesReceived++;
            log_.frame(SimLog::kFrames, "received", id_, body_.data(), static_cast<int>(body_.size()));

            if (length < VCPacket::kHeaderSize) {
                // not even a header: nothing to answer, and on TCP no way back into step
                log_.print(SimLog::kRequests, "[%d] frame of %d bytes dropped", id_, length);
                if (!serial_) break;
                continue;
            }
            VCT_header h;
            std::memcpy(&h, body_.data() + VCPacket::kHeaderOffset, sizeof h);
            // The declared length has been read in full, so the stream is still in step and the
            // link can go on after a NAK.
            if (length < VCPacket::kMinLength) {
                sendNak(h, e_vcerrInvalidLength);
                continue;
            }
            VCPacket rx(body_.data(), static_cast<int>(body_.size()));
            if (rx.parseReceived(length) != e_vcerrSuccess) {
                sendNak(h, e_vcerrInvalidLength);
                continue;
            }
            if (p_integrity_->compute(rx.integrityData(), rx.integrityLength()) != rx.integrity()) {
                sendNak(h, e_vcerrIntegrity);
                continue;
            }
            answer(h, rx.payload(), rx.payloadLength());
        }
    } catch (const Exc& e) {
        // An exception leaving the thread function would terminate the whole program, so a failed
        // read or write ends just this link.
        log_.print(SimLog::kConnections, "[%d] link ended: %s", id_, e.getMessage());
    } catch (...) {
        log_.print(SimLog::kConnections, "[%d] link ended", id_);
    }
    // Reached from every way out of the loop, so the dispatcher can drop what it holds for the
    // session.
    dispatcher_.endSession(session_);
    if (!serial_) close();  // the peer learns at once that the link is gone
    log_.print(SimLog::kConnections, "[%d] link closed", id_);
    stats_.connectionsOpen--;
    // Set last: whoever sees it true finds the session ended and the open count already lowered.
    finished_ = true;
}
