// Identification of one component of the measurement chain: three texts, three
// 32-bit values and a table of five-value entries. Read from the component
// information class when connecting; its texts reach the application.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/CriticalSection.h"
#include "velkcomm/VCObject.h"

// One table entry: five values.
struct ComponentInfoEntry {
    float v[5];
};
static_assert(sizeof(ComponentInfoEntry) == 20, "ComponentInfoEntry is 20 bytes");

// The component information record. The table is owned by whoever holds the
// record (copies are deep); null when there is none.
struct ComponentInfoData {
    static constexpr int kTextSize = 128;

    char Text1[kTextSize];
    char Text2[kTextSize];
    char Text3[kTextSize];
    uint32_t Value1;
    uint32_t Value2;
    uint32_t Value3;
    uint8_t NumEntries;
    ComponentInfoEntry* p_table;
};

class ComponentInfoObj : public VCObject {
public:
    static constexpr int kMinWireSize = 16;  // three empty texts, three values, a count

    ComponentInfoObj();
    // Deep copy of the record (a null pointer gives an empty object).
    explicit ComponentInfoObj(const ComponentInfoData* record);
    ComponentInfoObj(const ComponentInfoObj& other);
    ComponentInfoObj& operator=(const ComponentInfoObj& other);
    ~ComponentInfoObj() override;

    int serialize(uint8_t* buf, int capacity) override;
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override;
    void setDefaults() override;
    bool isValid() override;
    VCObject& assign(const VCObject& other) override;
    bool equals(const VCObject& other) override;

    virtual ComponentInfoObj& copyFrom(const ComponentInfoObj& other);

    // Deep copies under the lock. getInfo's destination receives a table of its
    // own (allocated with new[]); release it with freeInfo.
    void setInfo(const ComponentInfoData* record);
    void getInfo(ComponentInfoData* out);
    static void freeInfo(ComponentInfoData* record);

    // Copies of single fields for readers that need only the texts or values.
    void getText(int which, char* buf, int size);  // which = 1..3
    uint32_t getValue(int which);                  // which = 1..3
    // Single fields, as the component class decodes them; null or an unknown
    // field is ignored, a text keeps at most 127 characters.
    void setText(int which, const char* text);
    void setValue(int which, uint32_t value);
    uint8_t getNumEntries();
    bool hasTable();
    bool getEntry(int index, ComponentInfoEntry* out);

private:
    void setInfoLocked(const ComponentInfoData& record);
    void copyInfo(ComponentInfoData* out) const;  // deep, under the lock
    static bool sameInfo(const ComponentInfoData& a, const ComponentInfoData& b);
    void freeTable();

    // data_.p_table points into table_, which owns the object's table.
    ComponentInfoData data_;
    std::unique_ptr<ComponentInfoEntry[]> table_;
    mutable CriticalSection lock_;
};
