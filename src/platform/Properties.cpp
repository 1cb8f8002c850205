// Properties: the key=value table behind configuration files.
#include "platform/Properties.h"

#include <cstring>
#include <ctime>

#include "platform/ASCIIFileInputStream.h"
#include "platform/ASCIIFileOutputStream.h"
#include "platform/Exc.h"
#include "platform/FileStreamSource.h"
#include "platform/IOExc.h"
#include "platform/StrToken.h"
#include "platform/TimeUtil.h"

namespace {

// Keeps keys and values as owned strings in a fixed-size array, in the order they were added, and
// moves them to and from text lines. Loading ends in parse, which trims the two parts of a line
// and passes them to putProperty; that method replaces a known key or appends a new one. Storing
// by file name goes through the FILE overload to the stream overload, which writes the lines.
// Slots below count_ hold live strings, and clear must free them before the array is deleted or
// replaced.
constexpr const char* kBlanks = "\t ";
constexpr const char* kSeparatorText = "=";
constexpr int kTimestampChars = 24;
constexpr int kAscTimeSize = 26;
constexpr const char* kLineTooLongText = "Property line too long or not a single line: ";

bool isBlank(char c) {
    // strchr also finds the terminator of kBlanks, so '\0' has to be excluded separately.
    return std::strchr(kBlanks, c) != nullptr && c != '\0';
}

// A line the reader would not give back as it was written: longer than the
// reader's line, or broken by a line end inside a key or value.
bool unreadable(const String& key, const String& value) {
    // The 1 is the separator. A 10-character key with a 1012-character value makes 1023 and
    // passes; one character more is refused.
    size_t len = std::strlen(key.c_str()) + 1 + std::strlen(value.c_str());
    if (len > static_cast<size_t>(Properties::kLineSize - 1)) {
        return true;
    }
    return std::strpbrk(key.c_str(), "\r\n") != nullptr || std::strpbrk(value.c_str(), "\r\n") != nullptr;
}

// The standard runtime's asctime text ("Mon Dec 14 14:08:37 2026\n"),
// independent of the locale and of asctime's shared buffer.
void formatAscTime(char* out, size_t size, const struct tm& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* day = (t.tm_wday >= 0 && t.tm_wday < 7) ? kDays[t.tm_wday] : "???";
    const char* month = (t.tm_mon >= 0 && t.tm_mon < 12) ? kMonths[t.tm_mon] : "???";
    // The day is padded to three places, so with a four-digit year the text before the newline has
    // 24 characters: 3+1+3+3+1+8+1+4. That is the count store prints to leave the newline out.
    std::snprintf(out, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", day, month, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  1900 + t.tm_year);
}

}  // namespace

Properties::Properties() : Properties(kDefaultCapacity) {}

// A capacity of zero or less leaves the array null and capacity_ at 0, so adding a key is refused
// while lookups still work on the empty table.
Properties::Properties(int capacity)
    : file_(nullptr), fileName_(""), header_(""), p_propList_(nullptr), capacity_(0), count_(0) {
    if (capacity > 0) {
        p_propList_ = new Entry[static_cast<size_t>(capacity)]();
        capacity_ = capacity;
    }
}

Properties::~Properties() {
    // Entry has no destructor, so deleting the array alone would leak the strings.
    clear();
    delete[] p_propList_;
}

// The entries are dropped even when the capacity stays the same; the array is then reused. A
// negative capacity counts as 0.
void Properties::setCapacity(int capacity) {
    clear();
    if (capacity < 0) {
        capacity = 0;
    }
    if (capacity != capacity_) {
        delete[] p_propList_;
        // Pointer and capacity are reset before the new allocation: if new throws, the table is a
        // valid empty one and the destructor does not delete the old array twice.
        p_propList_ = nullptr;
        capacity_ = 0;
        if (capacity > 0) {
            p_propList_ = new Entry[static_cast<size_t>(capacity)]();
            capacity_ = capacity;
        }
    }
}

// A null stream is ignored entirely: the old entries stay even with clearFirst set.
void Properties::load(ASCIIInputStream* in, bool clearFirst) {
    if (in != nullptr) {
        parse(in, clearFirst);
    }
}

void Properties::load(const char* fileName, bool clearFirst) {
    // Copied first: the name may be our own fileName_.
    String name(fileName != nullptr ? fileName : "");
    // The name is remembered before the file is opened, so load() and store() use it later even if
    // this attempt fails.
    setFileName(name.c_str());
    if (name.length() == 0) {
        throw InvalidFilenameIOExc(fileName);
    }
    FILE* file = std::fopen(name.c_str(), "r");
    // The table has not been touched yet, so a file that cannot be opened leaves the old entries
    // in place.
    if (file == nullptr) {
        throw IOExc(name.c_str());
    }
    FileStreamSource source(file);
    ASCIIFileInputStream in(&source);
    file_ = file;
    try {
        parse(&in, clearFirst);
    } catch (...) {
        // file_ is set just while parse runs; both ways out reset it so that no stale handle
        // remains.
        file_ = nullptr;
        throw;
    }
    file_ = nullptr;
    source.close();
}

void Properties::load() {
    load(fileName_.c_str(), true);
}

void Properties::getProperty(String& out, const char* key, const char* defaultValue) {
    out = getProperty(key, defaultValue);
}

void Properties::getProperty(String& out, const String& key, const String& defaultValue) {
    out = getProperty(key, defaultValue);
}

void Properties::getProperty(String& out, const String& key) {
    out = getProperty(key);
}

// The prefix goes in front of the value, not the key, and in front of the default too: prefix
// "/opt/" with value "log" gives "/opt/log".
String Properties::getPropertyWithPrefix(const char* prefix, const char* key, const char* defaultValue) {
    String head(prefix != nullptr ? prefix : "");
    return head + getProperty(key, defaultValue);
}

// Relies on the throwing overload and turns just PropNotFoundExc into the default; other
// exceptions pass through. A null key is looked up as an empty one.
String Properties::getProperty(const char* key, const char* defaultValue) {
    try {
        return getProperty(String(key != nullptr ? key : ""));
    } catch (const PropNotFoundExc&) {
        return String(defaultValue);
    }
}

String Properties::getProperty(const String& key, const String& defaultValue) {
    try {
        return getProperty(key);
    } catch (const PropNotFoundExc&) {
        return defaultValue;
    }
}

String Properties::getProperty(const String& key) {
    Entry* entry = findEntry(key.c_str());
    if (entry == nullptr) {
        throw PropNotFoundExc(key.c_str());
    }
    return entry->value != nullptr ? String(*entry->value) : String("");
}

// create matters just for an absent key; an existing one is replaced either way. A null value is
// stored as empty text.
void Properties::setProperty(const char* key, const char* value, bool create) {
    Entry* entry = findEntry(key);
    if (entry != nullptr) {
        setValue(entry, String(value != nullptr ? value : ""));
        return;
    }
    if (!create) {
        throw PropNotFoundExc(key);
    }
    putProperty(key, value);
}

void Properties::setProperty(const String& key, const String& value, bool create) {
    setProperty(key.c_str(), value.c_str(), create);
}

bool Properties::putProperty(const char* key, const char* value) {
    if (key == nullptr) {
        return false;
    }
    String text(value != nullptr ? value : "");
    Entry* entry = findEntry(key);
    if (entry != nullptr) {
        setValue(entry, text);
        return true;
    }
    // Checked after the search, so a full table still accepts new values for known keys. With
    // capacity 2 holding a and b, putting b succeeds and putting c returns false.
    if (count_ >= capacity_) {
        return false;
    }
    Entry fresh = makeEntry(String(key), text);
    // addEntry takes over the strings when it returns true. On false they still belong to this
    // method and must be freed here.
    if (!addEntry(fresh)) {
        freeEntry(&fresh);
        return false;
    }
    return true;
}

bool Properties::putProperty(const String& key, const String& value) {
    return putProperty(key.c_str(), value.c_str());
}

void Properties::store(ASCIIOutputStream* out, const char* header, bool timestamp) {
    if (out == nullptr) {
        return;
    }
    // All entries are checked before the first line goes out, so a refused entry does not leave
    // half a table in the stream.
    for (int i = 0; i < count_; ++i) {
        if (unreadable(*p_propList_[i].key, *p_propList_[i].value)) {
            throw IOExc((String(kLineTooLongText) + *p_propList_[i].key).c_str());
        }
    }
    char line[kLineSize];
    if (header != nullptr) {
        std::snprintf(line, sizeof line, "%c%s", kCommentChar, header);
        // A header that is cut stays one comment line.
        line[std::strcspn(line, "\r\n")] = '\0';
        out->writeLine(line);
    }
    if (timestamp) {
        struct tm now;
        TimeVal tv;
        // If the local time cannot be read, the timestamp line is left out and the entries are
        // still written.
        if (getLocalTimeOfDay(&now, &tv) == 0) {
            char stamp[kAscTimeSize + 16];
            formatAscTime(stamp, sizeof stamp, now);
            std::snprintf(line, sizeof line, "%c%.*s", kCommentChar, kTimestampChars, stamp);
            out->writeLine(line);
        }
    }
    for (int i = 0; i < count_; ++i) {
        // The check above guarantees the fit: at most 1023 characters plus the terminator in a
        // 1024-byte buffer.
        std::snprintf(line, sizeof line, "%s%s%s", p_propList_[i].key->c_str(), kSeparatorText,
                      p_propList_[i].value->c_str());
        out->writeLine(line);
    }
}

void Properties::store(FILE* file, const char* header, bool timestamp) {
    if (file == nullptr) {
        return;
    }
    FileStreamSource source(file);
    ASCIIFileOutputStream out(&source);
    try {
        store(&out, header, timestamp);
    } catch (...) {
        source.setFile(nullptr);  // the caller's file stays open
        throw;
    }
    // Flushing has to come before the source lets go of the file, while buffered text still has
    // somewhere to go.
    out.flush();
    source.setFile(nullptr);
}

void Properties::store() {
    store(header_.c_str());
}

void Properties::store(const char* header) {
    String name(fileName_);
    store(name.c_str(), header);
}

void Properties::store(ASCIIOutputStream* out, const char* header) {
    store(out, header, true);
}

// Writes to the given name without remembering it; fileName_ keeps its value.
void Properties::store(const char* fileName, const char* header) {
    if (fileName == nullptr || *fileName == '\0') {
        throw InvalidFilenameIOExc(fileName);
    }
    // Refuse before the file is opened (and so emptied).
    for (int i = 0; i < count_; ++i) {
        if (unreadable(*p_propList_[i].key, *p_propList_[i].value)) {
            throw IOExc((String(kLineTooLongText) + *p_propList_[i].key).c_str());
        }
    }
    FILE* file = std::fopen(fileName, "w");
    if (file == nullptr) {
        throw IOExc(fileName);
    }
    file_ = file;
    try {
        store(file, header, true);
    } catch (...) {
        file_ = nullptr;
        std::fclose(file);
        throw;
    }
    file_ = nullptr;
    // stdio may write its last buffer only here, so a full disk can first show up as a failed
    // fclose. It is reported as an error so that the caller does not take the file as saved.
    if (std::fclose(file) != 0) {
        throw IOExc(fileName);
    }
}

// Frees the strings but keeps the array and its capacity, so the table can be filled again at
// once.
void Properties::clear() {
    for (int i = 0; i < count_; ++i) {
        freeEntry(&p_propList_[i]);
    }
    count_ = 0;
}

void Properties::setHeader(const char* header) {
    header_ = header != nullptr ? header : "";
}

void Properties::getHeader(String& out) {
    out = header_;
}

String Properties::getHeader() {
    return header_;
}

// Moves two indexes inward over the blanks, then copies the range between them: "\tport " gives
// begin 1 and end 5, hence "port". Text of blanks alone ends with begin equal to end and gives an
// empty string, as null does.
String Properties::trim(const char* text) {
    if (text == nullptr) {
        return String("");
    }
    size_t len = std::strlen(text);
    size_t begin = 0;
    while (begin < len && isBlank(text[begin])) {
        ++begin;
    }
    size_t end = len;
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    const char* comment = static_cast<const char*>(std::memchr(text + begin, kCommentChar, end - begin));
    if (comment != nullptr) {
        end = static_cast<size_t>(comment - text);
    }
    String out("");
    out.assign(text + begin, static_cast<int>(end - begin));
    return out;
}

// The pointer leads into the table itself, so it must not be used after setCapacity has replaced
// the array, nor its strings after clear.
Properties::Entry* Properties::getEntry(int index) {
    if (index < 0 || index >= count_) {
        return nullptr;
    }
    return &p_propList_[index];
}

int Properties::getCount() {
    return count_;
}

// A repeated key keeps its first position and takes the last value: a=1, b=2, a=3 ends as a=3,
// b=2. Clearing happens before reading, so an exception from the stream leaves just the entries
// read so far.
void Properties::parse(ASCIIInputStream* in, bool clearFirst) {
    if (in == nullptr) {
        return;
    }
    if (clearFirst) {
        clear();
    }
    char line[kLineSize];
    while (in->readLine(line, kLineSize - 1) != nullptr) {
        StrToken tokens(line, kSeparatorText, false);
        char* first = tokens.next();
        if (first == nullptr) {
            continue;
        }
        char* second = tokens.next();
        String key = trim(first);
        // Comment lines end here: in "#Mon Dec 14" trim cuts at the leading '#', which leaves an
        // empty key.
        if (key.length() == 0) {
            continue;
        }
        // second is null when the line has no further token; trim turns that into an empty value,
        // so the key is still stored.
        String value = trim(second);
        putProperty(key, value);
    }
}

// The caller owns both new strings until addEntry accepts the entry.
Properties::Entry Properties::makeEntry(const String& key, const String& value) {
    Entry entry;
    entry.key = new String(key.c_str());
    entry.value = new String(value.c_str());
    return entry;
}

void Properties::freeEntry(Entry* entry) {
    if (entry == nullptr) {
        return;
    }
    // Just the strings are released, since the Entry itself lives in the array or on the caller's
    // stack. Nulling the pointers makes a second call harmless.
    delete entry->key;
    delete entry->value;
    entry->key = nullptr;
    entry->value = nullptr;
}

// Does not look for duplicates; putProperty calls findEntry first to keep keys unique.
bool Properties::addEntry(Entry entry) {
    if (entry.key == nullptr || count_ >= capacity_ || p_propList_ == nullptr) {
        return false;
    }
    // store dereferences the value without a null check, so a stored entry needs a string here.
    if (entry.value == nullptr) {
        entry.value = new String("");
    }
    p_propList_[count_++] = entry;
    return true;
}

// Searches from the front and returns a pointer to the slot, which setValue can change in place.
Properties::Entry* Properties::findEntry(const char* key) {
    if (key == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count_; ++i) {
        if (p_propList_[i].key != nullptr && p_propList_[i].key->equals(key)) {
            return &p_propList_[i];
        }
    }
    return nullptr;
}

void Properties::setValue(Entry* entry, const String& value) {
    if (entry == nullptr) {
        return;
    }
    // The copy is made before the old string is deleted, so value may be the entry's own text, and
    // a failed allocation leaves the old value intact.
    String* fresh = new String(value.c_str());
    delete entry->value;
    entry->value = fresh;
}

void Properties::setFileName(const char* fileName) {
    fileName_ = fileName != nullptr ? fileName : "";
}

String Properties::getFileName() {
    return fileName_;
}
