// Wire form, property text and locked copies of the host configuration object.
#include "device/HostCfgObj.h"

#include <cstring>

#include "platform/Properties.h"
#include "platform/String.h"
#include "velkcomm/VCPropText.h"
#include "velkcomm/VCWire.h"

// Holds the host settings in one locked record and moves them between the wire payload, property
// text and plain structs. Readers and writers take the record's lock or work on a snapshot, so
// they see whole values. Text is cut or terminated on its way in, which lets the output paths rely
// on a NUL inside each 255-byte field.
static const char* const kKeyDbgLevel = "Dbg.Level";
static const char* const kKeyDbgFile = "Dbg.File";
static const char* const kKeyIP = "TCPIP.IP";
static const char* const kKeyPort = "TCPIP.Port";

static const char* const kDefaultDbgFile = "stdout";
static constexpr uint8_t kDefaultDbgLevel = 1;

// Level, port and clock on the wire; the texts add their lengths and NULs.
static constexpr int kClockWireSize = 16;
// 1 + 2 + 16 = 19 bytes. With four terminators an object whose texts are all empty takes 23, and
// one with only "stdout" set takes 29.
static constexpr int kFixedWireSize = 1 + 2 + kClockWireSize;
static constexpr int kNumTexts = 4;

// Clears a text field and keeps at most 254 characters of text, so the field
// always stays terminated.
static void storeText(char (&field)[HostCfgData::kTextSize], const char* text) {
    // Clearing the whole field removes the tail of a longer old text and supplies the terminator,
    // since the copy below brings none. The source must not lie in the same field, or it is erased
    // before it is measured.
    std::memset(field, 0, sizeof field);
    if (text == nullptr) return;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(HostCfgObj::kMaxTextLen)) n = HostCfgObj::kMaxTextLen;
    std::memcpy(field, text, n);
}

// The length is bounded by the field and by the buffer: "stdout" into a buffer of 4 gives "std"
// and a NUL. With a size below 1 the buffer is returned untouched.
static char* copyOut(const char (&field)[HostCfgData::kTextSize], char* buf, int size) {
    if (buf == nullptr || size <= 0) return buf;
    size_t n = strnlen(field, sizeof field);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(buf, field, n);
    buf[n] = '\0';
    return buf;
}

static int textLen(const char (&field)[HostCfgData::kTextSize]) {
    return static_cast<int>(strnlen(field, sizeof field));
}

HostCfgObj::HostCfgObj() {
    setDefaults();
}

HostCfgObj::HostCfgObj(const HostCfgData* record) {
    if (record != nullptr) setRecord(record);
}

// The base part starts from its default constructor; only the record is taken from the other
// object, and each object keeps its own lock.
HostCfgObj::HostCfgObj(const HostCfgObj& other) : KVTConfigObj() {
    const HostCfgData d = other.data_.snapshot();
    setRecord(&d);
}

HostCfgObj& HostCfgObj::operator=(const HostCfgObj& other) {
    return copyFrom(other);
}

HostCfgObj::~HostCfgObj() = default;

int HostCfgObj::serializedSize() {
    CSLock g(data_.lock());
    return textLen(data_->DbgFile) + textLen(data_->IP) + textLen(data_->TextA) + textLen(data_->TextB) + kNumTexts +
           kFixedWireSize;
}

// The order is level, DbgFile, IP, big-endian port, TextA, TextB, clock, and deserialize() must
// read the same one. Returns the bytes written, or 0 on failure, when buf may already be partly
// filled.
int HostCfgObj::serialize(uint8_t* buf, int capacity) {
    if (buf == nullptr) return 0;
    CSLock g(data_.lock());
    // serializedSize() takes the same lock again, so this relies on a re-entrant lock. Holding it
    // here keeps the texts from growing between measuring and writing.
    if (capacity < serializedSize()) return 0;
    int pos = 0;
    int n = 0;
    buf[pos++] = data_->DbgLevel;
    // The texts are terminated within their fields (setters and readers
    // ensure it), so each putString fits the size computed above.
    n = putString(buf + pos, capacity - pos, data_->DbgFile);
    if (n == 0) return 0;
    pos += n;
    n = putString(buf + pos, capacity - pos, data_->IP);
    if (n == 0) return 0;
    pos += n;
    if (capacity - pos < 2) return 0;
    putBE16(buf + pos, data_->Port);
    pos += 2;
    n = putString(buf + pos, capacity - pos, data_->TextA);
    if (n == 0) return 0;
    pos += n;
    n = putString(buf + pos, capacity - pos, data_->TextB);
    if (n == 0) return 0;
    pos += n;
    n = putDateTime(buf + pos, capacity - pos, &data_->Clock);
    if (n == 0) return 0;
    pos += n;
    return pos;
}

// Returns the bytes consumed, which may be fewer than length, or 0 on failure. The texts are
// cleared before the input is checked, so even a null buffer empties them; level, port and clock
// change only once every field has been read.
int HostCfgObj::deserialize(const uint8_t* buf, int length) {
    CSLock g(data_.lock());
    data_->DbgFile[0] = data_->IP[0] = data_->TextA[0] = data_->TextB[0] = '\0';
    std::memset(data_->DbgFile, 0, sizeof data_->DbgFile);
    std::memset(data_->IP, 0, sizeof data_->IP);
    std::memset(data_->TextA, 0, sizeof data_->TextA);
    std::memset(data_->TextB, 0, sizeof data_->TextB);
    // The shortest payload has four empty texts: 4 + 19 = 23 bytes. Longer texts can still run
    // past the end, hence the check after each field.
    if (buf == nullptr || length < kNumTexts + kFixedWireSize) return 0;

    // Read into a copy, so that a payload that ends inside a field leaves the
    // object as it was (apart from the cleared texts).
    HostCfgData in = *data_;
    int pos = 0;
    int n = 0;
    in.DbgLevel = buf[pos++];
    n = getString(buf + pos, length - pos, in.DbgFile, HostCfgData::kTextSize);
    if (n == 0) return 0;
    pos += n;
    n = getString(buf + pos, length - pos, in.IP, HostCfgData::kTextSize);
    if (n == 0) return 0;
    pos += n;
    if (length - pos < 2) return 0;
    in.Port = getBE16(buf + pos);
    pos += 2;
    n = getString(buf + pos, length - pos, in.TextA, HostCfgData::kTextSize);
    if (n == 0) return 0;
    pos += n;
    n = getString(buf + pos, length - pos, in.TextB, HostCfgData::kTextSize);
    if (n == 0) return 0;
    pos += n;
    n = getDateTime(buf + pos, length - pos, &in.Clock);
    if (n == 0) return 0;
    pos += n;
    *data_ = in;
    return pos;
}

// TextA, TextB and the clock are not reset and keep what they held.
void HostCfgObj::setDefaults() {
    CSLock g(data_.lock());
    data_->DbgLevel = kDefaultDbgLevel;
    storeText(data_->DbgFile, kDefaultDbgFile);
    storeText(data_->IP, "");
    data_->Port = kDefaultPort;
}

bool HostCfgObj::isValid() {
    return true;
}

HostCfgObj& HostCfgObj::copyFrom(const HostCfgObj& other) {
    if (&other == this) return *this;
    // Taken before setRecord() locks this object, so two threads copying in opposite directions do
    // not each hold one lock while waiting for the other.
    const HostCfgData d = other.data_.snapshot();
    setRecord(&d);
    return *this;
}

// An object of another type leaves this one unchanged, and the caller is not told.
VCObject& HostCfgObj::assign(const VCObject& other) {
    const auto* p = dynamic_cast<const HostCfgObj*>(&other);
    if (p != nullptr) copyFrom(*p);
    return *this;
}

bool HostCfgObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* p = dynamic_cast<const HostCfgObj*>(&other);
    if (p == nullptr) return false;
    // The own lock comes after the snapshot, for the same reason as in copyFrom().
    const HostCfgData o = p->data_.snapshot();
    CSLock g(data_.lock());
    return data_->DbgLevel == o.DbgLevel && std::strncmp(data_->DbgFile, o.DbgFile, HostCfgData::kTextSize) == 0;
}

void HostCfgObj::putDefaultProperties(Properties& p) {
    p.putProperty(kKeyIP, "");
    p.putProperty(kKeyPort, intToText(kDefaultPort).c_str());
}

// The four keys cover level, DbgFile, IP and port; TextA, TextB and the clock are not kept as
// properties.
void HostCfgObj::saveProperties(Properties& p) {
    CSLock g(data_.lock());
    char text[HostCfgData::kTextSize];
    p.setProperty(String(kKeyDbgLevel), intToText(data_->DbgLevel), true);
    p.setProperty(kKeyDbgFile, copyOut(data_->DbgFile, text, sizeof text), true);
    p.setProperty(kKeyIP, copyOut(data_->IP, text, sizeof text), true);
    p.setProperty(String(kKeyPort), intToText(data_->Port), true);
}

// A missing key falls back to the value setDefaults() uses, so an empty property set gives level
// 1, "stdout", no address and port 10050.
void HostCfgObj::loadProperties(Properties& p) {
    CSLock g(data_.lock());
    data_->DbgLevel = static_cast<uint8_t>(textToInt(p.getProperty(kKeyDbgLevel, "1").c_str()));
    storeText(data_->DbgFile, p.getProperty(kKeyDbgFile, kDefaultDbgFile).c_str());
    storeText(data_->IP, p.getProperty(kKeyIP, "").c_str());
    // The cast keeps the low 16 bits, so 70000 would become 4464. The temporary default text lives
    // until the end of the statement, which keeps its c_str() pointer valid during the lookup.
    data_->Port = static_cast<uint16_t>(textToInt(p.getProperty(kKeyPort, intToText(kDefaultPort).c_str()).c_str()));
}

// The texts are terminated at index 254 in a local copy before the lock is taken, so readers
// cannot see an unterminated text and the lock covers just the final assignment.
void HostCfgObj::setRecord(const HostCfgData* record) {
    if (record == nullptr) return;
    HostCfgData in;
    std::memcpy(&in, record, sizeof in);
    // A record from outside may hold texts without a terminator.
    in.DbgFile[HostCfgData::kTextSize - 1] = '\0';
    in.IP[HostCfgData::kTextSize - 1] = '\0';
    in.TextA[HostCfgData::kTextSize - 1] = '\0';
    in.TextB[HostCfgData::kTextSize - 1] = '\0';
    CSLock g(data_.lock());
    *data_ = in;
}

void HostCfgObj::getRecord(HostCfgData* out) {
    if (out == nullptr) return;
    CSLock g(data_.lock());
    std::memcpy(out, &*data_, sizeof *data_);
}

void HostCfgObj::setDebugLevel(uint8_t level) {
    CSLock g(data_.lock());
    data_->DbgLevel = level;
}
uint8_t HostCfgObj::getDebugLevel() const {
    CSLock g(data_.lock());
    return data_->DbgLevel;
}
void HostCfgObj::setPort(uint16_t port) {
    CSLock g(data_.lock());
    data_->Port = port;
}
uint16_t HostCfgObj::getPort() const {
    CSLock g(data_.lock());
    return data_->Port;
}

void HostCfgObj::setDebugOutput(const char* text) {
    if (text == nullptr) return;
    CSLock g(data_.lock());
    storeText(data_->DbgFile, text);
}
char* HostCfgObj::getDebugOutput(char* buf, int size) {
    CSLock g(data_.lock());
    return copyOut(data_->DbgFile, buf, size);
}
void HostCfgObj::setIPAddress(const char* text) {
    if (text == nullptr) return;
    CSLock g(data_.lock());
    storeText(data_->IP, text);
}
char* HostCfgObj::getIPAddress(char* buf, int size) {
    CSLock g(data_.lock());
    return copyOut(data_->IP, buf, size);
}
void HostCfgObj::setTextA(const char* text) {
    if (text == nullptr) return;
    CSLock g(data_.lock());
    storeText(data_->TextA, text);
}
char* HostCfgObj::getTextA(char* buf, int size) {
    CSLock g(data_.lock());
    return copyOut(data_->TextA, buf, size);
}
void HostCfgObj::setTextB(const char* text) {
    if (text == nullptr) return;
    CSLock g(data_.lock());
    storeText(data_->TextB, text);
}
char* HostCfgObj::getTextB(char* buf, int size) {
    CSLock g(data_.lock());
    return copyOut(data_->TextB, buf, size);
}

void HostCfgObj::setClock(const VCT_datetime* t) {
    if (t == nullptr) return;
    CSLock g(data_.lock());
    data_->Clock = *t;
}
void HostCfgObj::getClock(VCT_datetime* t) {
    if (t == nullptr) return;
    CSLock g(data_.lock());
    *t = data_->Clock;
}
