/*
 * Stores JSON values of 16 bytes each: a type, a count and one word that is the number itself or
 * points to an owned string or container. Text comes in through parse(), which checks nesting and
 * NUL bytes, then lets the nlohmann reader drive a Builder and moves the finished root into the
 * value; write() sends it out again by recursion. Items<T> is the view through which containers
 * are filled, searched and freed. A container is one exact block or, once grown_ is set, a Table
 * of blocks, which for objects can carry a hash index of the names.
 */
#include "lx/json.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace lx {

// The type, the flag and the 32-bit count share the first 8 bytes with padding, and the union
// takes the other 8. One more word-sized field would break this.
static_assert(sizeof(JsonValue) == 16, "a value is a type, a count and one word");

namespace {

constexpr std::uint8_t tagOf(JsonValue::Type type) { return static_cast<std::uint8_t>(type); }

// Cannot be mistaken for a position, since positions stay below kMaxItems.
constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

// Positions must fit the member index (position + 1 in 32 bits).
constexpr std::size_t kMaxItems = std::numeric_limits<std::uint32_t>::max() - 1;

// Objects of more members than this find names through a NameIndex, smaller ones by
// comparing each name.
constexpr std::size_t kIndexFrom = 8;

// Converting, writing and destroying values recurse once per level, so outside text may
// not nest deeper than this.
constexpr int kMaxNesting = 512;

// Counts brackets outside strings without checking the syntax. A surplus closing bracket drives
// depth below zero, but the reader stops with an error at that bracket, so nothing behind it is
// built.
bool nestsTooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (auto p = text.begin(); p != text.end(); ++p) {
        if (inString) {
            // The character after a backslash is skipped, so the quote in "a\"[" does not end the
            // string and the bracket is not counted.
            if (*p == '\\' && p + 1 != text.end()) ++p;
            else if (*p == '"') inString = false;
        } else if (*p == '"') {
            inString = true;
        } else if (*p == '[' || *p == '{') {
            // The 512th open level passes and the 513th is refused.
            if (++depth > kMaxNesting) return true;
        } else if (*p == ']' || *p == '}') {
            --depth;
        }
    }
    return false;
}

// Lets str() return a reference for values that hold no string object, including "" itself, which
// is stored as a null pointer.
const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

struct HashKey {
    std::uint64_t k0, k1;
};

// The key is made at the first hash and then stays fixed, as slots computed under one key are
// useless under another. It has no effect on output: the index yields positions, and members are
// walked in insertion order.
const HashKey& hashKey()
{
    static const HashKey key = [] {
        std::uint64_t words[2];
        try {
            std::random_device device;
            for (std::uint64_t& w : words) w = (std::uint64_t{device()} << 32) ^ device();
        } catch (const std::exception&) {
            // random_device may throw when no source is available. The clock and a stack address
            // then supply the key, so lookups work all the same.
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            words[0] = static_cast<std::uint64_t>(now);
            words[1] = reinterpret_cast<std::uintptr_t>(&words);
        }
        return HashKey{words[0], words[1]};
    }();
    return key;
}

// bits must lie between 1 and 63, because a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// SipHash-1-3 under a key drawn once per process, so that outside text cannot choose
// names that collide in the member index.
std::uint64_t nameHash(std::string_view name)
{
    const HashKey& key = hashKey();
    std::uint64_t v0 = key.k0 ^ 0x736f6d6570736575ull;
    std::uint64_t v1 = key.k1 ^ 0x646f72616e646f6dull;
    std::uint64_t v2 = key.k0 ^ 0x6c7967656e657261ull;
    std::uint64_t v3 = key.k1 ^ 0x7465646279746573ull;
    const auto round = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    const auto compress = [&](std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    };
    const char* p = name.data();
    // Length rounded down to a multiple of 8. A name of 13 bytes gives one whole word, and its
    // other 5 bytes go into the last word.
    const std::size_t whole = name.size() & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t word;
        // memcpy reads the word from any alignment. The byte order is the machine's own, which is
        // enough because hashes do not leave the process.
        std::memcpy(&word, p + i, 8);
        compress(word);
    }
    // The top byte holds the length modulo 256 and the up to 7 leftover bytes fill the rest, so
    // names that differ just by trailing NUL bytes give different last words.
    std::uint64_t last = std::uint64_t{name.size() & 0xff} << 56;
    for (std::size_t i = whole; i < name.size(); ++i)
        last |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * (i - whole));
    compress(last);
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// Open-addressing hash set of member positions, at most half full. A slot holds
// position + 1; 0 marks a free slot. nameAt(position) gives a member's name.
class NameIndex {
public:
    using Slots = std::vector<std::uint32_t>;

    // The result is a power of two because find() and insert() wrap with a mask. 9 to 16 members
    // get 32 slots, and 17 get 64.
    static std::size_t slotsFor(std::size_t members)
    {
        std::size_t slots = 32;
        while (slots < 2 * members) slots *= 2;
        return slots;
    }

    // members is the count including the one about to be inserted.
    static bool hasRoom(const Slots& slots, std::size_t members) { return 2 * members <= slots.size(); }

    template <typename NameAt>
    static std::size_t find(const Slots& slots, std::string_view name, NameAt nameAt)
    {
        // slots must not be empty, or the mask would wrap around to all ones. The search ends
        // because at least half of the slots are free and a free slot proves the name absent.
        const std::size_t mask = slots.size() - 1;
        for (std::size_t s = nameHash(name) & mask;; s = (s + 1) & mask) {
            if (slots[s] == 0) return kNotFound;
            // Different names can land on the same slot or in the same run, so the name itself
            // decides.
            if (nameAt(slots[s] - 1) == name) return slots[s] - 1;
        }
    }

    // The name must be absent and there must be room.
    static void insert(Slots& slots, std::string_view name, std::size_t position)
    {
        // Linear probing that takes the first free slot. There is no removal of single entries,
        // since a freed slot would cut off names stored behind it; eraseMember() rebuilds the
        // whole index instead.
        const std::size_t mask = slots.size() - 1;
        std::size_t s = nameHash(name) & mask;
        while (slots[s] != 0) s = (s + 1) & mask;
        slots[s] = static_cast<std::uint32_t>(position + 1);
    }

    // The names must be distinct, because insert() does not look for an equal one.
    template <typename NameAt>
    static Slots build(std::size_t members, NameAt nameAt)
    {
        Slots slots(slotsFor(members), 0);
        for (std::size_t p = 0; p < members; ++p) insert(slots, nameAt(p), p);
        return slots;
    }
};

// Blocks of a container that has grown item by item. Blocks never move; each new block
// is as large as all before it.
template <typename T>
struct Table {
    // Blocks stand in order of start, each beginning where the one before ends, and just the last
    // can have free room. The lookup and the append both rely on this.
    struct Block {
        T* items;
        std::size_t start;  // position of its first item
        std::size_t size;   // items it has room for
    };

    std::vector<Block> blocks;
    std::size_t capacity = 0;  // items all blocks have room for
    NameIndex::Slots index;    // objects: empty, or every member's position
};

// Returns raw memory. The caller constructs the items in place and keeps count of them.
template <typename T>
T* allocateItems(std::size_t n)
{
    return static_cast<T*>(::operator new(n * sizeof(T)));
}

// Frees memory without running destructors, so the items must be destroyed first. Null is allowed,
// as an empty container has no block.
void freeItems(void* items) { ::operator delete(items); }

// Like printf's %g with the shortest digits that read back as the same double: fixed
// notation from 1e-4 to below 1e15 (".0" marks a whole number), otherwise an exponent of
// at least two digits.
void appendDouble(std::string& out, double value)
{
    if (!std::isfinite(value)) {  // JSON has no text for NaN or infinity
        out += "null";
        return;
    }
    char text[32];
    // The shortest scientific form supplies the digits and the exponent, and the branches below
    // lay them out anew. The value -12.5 arrives as "-1.25e+01".
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    const char* p = text;
    if (*p == '-') out += *p++;
    char digits[24];
    // Collects the digits without the point: 125 and k = 3 for 12.5.
    int k = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    const bool negativeExponent = p[1] == '-';
    int exponent = 0;
    // Starts behind the 'e' and the sign, because from_chars does not accept a plus sign.
    std::from_chars(p + 2, end, exponent);
    if (negativeExponent) exponent = -exponent;

    constexpr int kMinPoint = -4, kMaxPoint = 15;
    // For 12.5 the exponent is 1, so two digits stand before the point.
    const int point = exponent + 1;  // digits before the decimal point
    const std::string_view d(digits, static_cast<std::size_t>(k));
    if (k <= point && point <= kMaxPoint) {
        // Whole numbers: 100 has the digit 1 and point 3, so two zeros follow and the text is
        // "100.0". With the ".0" the value reads back as a double and not as an integer.
        out += d;
        out.append(static_cast<std::size_t>(point - k), '0');
        out += ".0";
    } else if (0 < point && point <= kMaxPoint) {
        // The point falls inside the digits: 125 with point 2 gives "12.5".
        out += d.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += d.substr(static_cast<std::size_t>(point));
    } else if (kMinPoint < point && point <= 0) {
        // Small values: 0.00125 has the digits 125 and point -2, so two zeros come between "0."
        // and the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += d;
    } else {
        // Very large or small values: 1e15 has point 16 and becomes "1e+15", and 0.00001 has point
        // -4 and becomes "1e-05".
        out += d[0];
        if (k > 1) {
            out += '.';
            out += d.substr(1);
        }
        out += negativeExponent ? "e-" : "e+";
        if (std::abs(exponent) < 10) out += '0';
        out += std::to_string(std::abs(exponent));
    }
}

template <typename Integer>
void appendInteger(std::string& out, Integer value)
{
    // 24 characters hold the longest 64-bit integers, which take 20 including a minus sign.
    // to_chars adds no NUL, so the text ends at the returned pointer.
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The UTF-8 sequence that starts at p: its length and whether it is well formed. An
// ill-formed one is as long as its longest start that could begin a well-formed one
// (at least a byte).
struct Utf8Sequence {
    std::size_t length;
    bool valid;
};

// n must be at least 1, as the lead byte is read unchecked. The returned length is at least 1 too,
// so the caller's loop makes progress on ill-formed input.
Utf8Sequence utf8Sequence(const unsigned char* p, std::size_t n)
{
    const unsigned char lead = p[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        // A continuation byte without a lead, the leads 0xC0 and 0xC1, and bytes above 0xF4 cannot
        // start a sequence.
        return {1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // The end of the text counts as a misfit. For E2 82 followed by a quote, the third byte
        // fails and the result is {2, false}: one replacement covers both bytes, and the quote is
        // looked at again as a character of its own.
        const bool fits = i < n && p[i] >= (i == 1 ? low : 0x80) && p[i] <= (i == 1 ? high : 0xBF);
        if (!fits) return {i, false};
    }
    return {length, true};
}

void appendEscaped(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    out += '"';
    std::size_t i = 0;
    while (i < n) {
        // Finds the longest run that needs no change and copies it in one go. Bytes from 0x80 on
        // end the run so that their UTF-8 form is checked.
        std::size_t plain = i;
        while (plain < n && p[plain] >= 0x20 && p[plain] < 0x80 && p[plain] != '"' && p[plain] != '\\') ++plain;
        out.append(text.data() + i, plain - i);
        i = plain;
        if (i == n) break;
        const unsigned char c = p[i];
        if (c >= 0x80) {
            const Utf8Sequence sequence = utf8Sequence(p + i, n - i);
            if (sequence.valid) out.append(text.data() + i, sequence.length);
            else out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            i += sequence.length;
            continue;
        }
        // Just a quote, a backslash or a control character below 0x20 gets here.
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\t': out += 't'; break;
        case '\n': out += 'n'; break;
        case '\f': out += 'f'; break;
        case '\r': out += 'r'; break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        ++i;
    }
    out += '"';
}

}  // namespace

struct JsonValue::Member {
    // The value starts as null and is filled in later, by the Builder's next value event or by the
    // caller of operator[].
    explicit Member(std::string memberName) : name(std::move(memberName)) {}

    bool operator==(const Member& other) const { return name == other.name && value == other.value; }

    std::string name;
    JsonValue value;
};

// The elements or members of a container. A container filled at once (parsed or copied)
// holds them in one block of exactly their number; appending or removing turns that into
// a Table whose first block is the old one, so items never move while others are added.
template <typename T>
class JsonValue::Items {
public:
    // Changes only owners that are not const.
    explicit Items(const JsonValue& owner) : v_(const_cast<JsonValue&>(owner)) {}

    std::size_t size() const { return v_.count_; }

    // i must be below size(); nothing checks it here.
    T& operator[](std::size_t i) const
    {
        if (!v_.grown_) return direct()[i];
        const auto& blocks = table().blocks;
        // upper_bound finds the first block that starts behind i, and the block before it holds
        // the item. With starts 0, 4, 8 and 16, position 9 is item 1 of the third block.
        const auto block = std::upper_bound(blocks.begin(), blocks.end(), i,
                               [](std::size_t position, const auto& b) { return position < b.start; }) - 1;
        return block->items[i - block->start];
    }

    // Calls f(item) for each item in order.
    template <typename F>
    void forEach(F&& f) const
    {
        // Walks the blocks directly and so spares the block search that operator[] makes for each
        // item. f must not add or remove items.
        if (!v_.grown_) {
            T* items = direct();
            for (std::size_t i = 0; i < v_.count_; ++i) f(items[i]);
            return;
        }
        for (const auto& block : table().blocks) {
            if (block.start >= v_.count_) break;
            // The last block may be partly filled, so its share is cut to the items that exist.
            const std::size_t n = std::min(block.size, v_.count_ - block.start);
            for (std::size_t i = 0; i < n; ++i) f(block.items[i]);
        }
    }

    // Appends in place and returns a reference that later appends leave valid, because blocks do
    // not move.
    template <typename... Args>
    T& emplaceBack(Args&&... args)
    {
        // count_ has 32 bits and the name index stores position + 1, so a larger container could
        // not be represented.
        if (v_.count_ >= kMaxItems) throw std::length_error("JSON container too large");
        Table<T>& t = tableForm();
        if (v_.count_ == t.capacity) addBlock(t);
        const auto& block = t.blocks.back();
        T* slot = block.items + (v_.count_ - block.start);
        new (slot) T(std::forward<Args>(args)...);
        // Counted after construction, so a constructor that throws leaves the container with its
        // former items.
        ++v_.count_;
        return *slot;
    }

    // Keeps the first n items.
    void truncate(std::size_t n)
    {
        if (n >= v_.count_) return;
        // Emptying frees the blocks and the table as well. It also means that the loop below
        // always finds the first block, which starts at 0, and stops there.
        if (n == 0) {
            destroy();
            return;
        }
        // A single exact block has no record of spare room, so the container takes table form
        // before it shrinks.
        Table<T>& t = tableForm();
        for (std::size_t i = v_.count_; i > n; --i) (*this)[i - 1].~T();
        v_.count_ = static_cast<std::uint32_t>(n);
        // Frees the blocks that lie wholly behind the kept items. With starts 0, 4 and 8 and n =
        // 4, the last two go and the capacity falls to 4. The name index is left as it is, which
        // is why eraseMember() renews it.
        while (t.blocks.back().start >= n) {
            freeItems(t.blocks.back().items);
            t.capacity -= t.blocks.back().size;
            t.blocks.pop_back();
        }
    }

    // Moves n items, from first on, into the empty container.
    template <typename It>
    void adopt(It first, std::size_t n)
    {
        if (n == 0) return;
        if (n > kMaxItems) throw std::length_error("JSON container too large");
        T* items = allocateItems<T>(n);
        // Moving a JsonValue or a Member does not throw, so no partly filled block has to be
        // undone here. The sources stay behind as emptied items for the caller to remove.
        for (std::size_t i = 0; i < n; ++i, ++first) new (items + i) T(std::move(*first));
        setDirect(items, n);
    }

    // Copies the items (and the member index) of other into the empty container.
    void copyFrom(const Items& other)
    {
        // The copy gets one exact block, however many blocks the source has.
        const std::size_t n = other.size();
        if (n == 0) return;
        T* items = allocateItems<T>(n);
        std::size_t done = 0;
        try {
            other.forEach([&](const T& item) { new (items + done++) T(item); });
        } catch (...) {
            while (done > 0) items[--done].~T();
            freeItems(items);
            throw;
        }
        setDirect(items, n);
        // Positions are the same in the copy, so the slots can be copied without hashing the names
        // again.
        if (const NameIndex::Slots* slots = other.index()) {
            try {
                setIndex(NameIndex::Slots(*slots));
            } catch (...) {
                // This runs inside the copy constructor of the owner. If that throws, the owner's
                // destructor will not run, so the items must be freed here.
                destroy();
                throw;
            }
        }
    }

    // Destroys the items and then their memory, which recurses into nested containers. What
    // remains is an empty container of the same type, ready to be filled again.
    void destroy() noexcept
    {
        forEach([](T& item) { item.~T(); });
        if (v_.grown_) {
            Table<T>* t = &table();
            for (const auto& block : t->blocks) freeItems(block.items);
            delete t;
        } else {
            freeItems(direct());
        }
        v_.items_ = nullptr;
        v_.grown_ = false;
        v_.count_ = 0;
    }

    // Objects: the position of the member with this name, or kNotFound.
    std::size_t position(std::string_view name) const
    {
        // Small objects, and larger ones that have no index yet, are searched name by name. Names
        // are unique, so the first match is the answer.
        if (const NameIndex::Slots* slots = index()) return NameIndex::find(*slots, name, nameAt());
        for (std::size_t i = 0; i < size(); ++i)
            if ((*this)[i].name == name) return i;
        return kNotFound;
    }

    // Objects: appends a member whose name is absent.
    T& appendMember(std::string&& name)
    {
        T& member = emplaceBack(std::move(name));
        const std::size_t n = size();
        // The ninth member brings the first index, of 32 slots. It takes further names up to the
        // 16th, and the 17th makes reindex() build one of 64. table() is valid here because
        // emplaceBack() has put the container into table form.
        if (n > kIndexFrom) {
            NameIndex::Slots& slots = table().index;
            if (!slots.empty() && NameIndex::hasRoom(slots, n)) NameIndex::insert(slots, member.name, n - 1);
            else reindex();
        }
        return member;
    }

    // Objects: removes the member at the position, keeping the order of the others.
    void eraseMember(std::size_t position)
    {
        // Moves each later member one place down, so removal takes time linear in the members
        // behind it and references to those now show their successors.
        for (std::size_t i = position; i + 1 < size(); ++i) (*this)[i] = std::move((*this)[i + 1]);
        truncate(size() - 1);
        // The old index holds outdated positions and must go even when 8 or fewer members remain,
        // where reindex() builds nothing. Removing the sole member has already freed the table,
        // hence the check of grown_.
        if (v_.grown_) table().index = {};
        reindex();
    }

    // Objects: takes slots built for the members.
    void setIndex(NameIndex::Slots&& slots) { tableForm().index = std::move(slots); }

    // Null means that names have to be compared one by one.
    const NameIndex::Slots* index() const
    {
        return v_.grown_ && !table().index.empty() ? &table().index : nullptr;
    }

private:
    // The returned function refers to this Items object, so it must not be kept beyond the
    // object's life.
    auto nameAt() const
    {
        return [this](std::size_t p) -> std::string_view { return (*this)[p].name; };
    }

    // Objects: builds the index when there are enough members. Until that succeeds the
    // index stays empty and lookups compare every name.
    void reindex()
    {
        // Returns before table() is touched, since a small object may still be one plain block.
        // With more members the caller must have put it into table form.
        if (size() <= kIndexFrom) return;
        NameIndex::Slots& slots = table().index;
        slots.clear();
        slots = NameIndex::build(size(), nameAt());
    }

    T* direct() const { return static_cast<T*>(v_.items_); }
    Table<T>& table() const { return *static_cast<Table<T>*>(v_.items_); }

    // Overwrites the old pointer without freeing it, so the container must be empty.
    void setDirect(T* items, std::size_t n)
    {
        v_.items_ = items;
        v_.grown_ = false;
        v_.count_ = static_cast<std::uint32_t>(n);
    }

    Table<T>& tableForm()
    {
        if (v_.grown_) return table();
        // The unique_ptr owns the table until the old block is entered. If that throws, the
        // container is still in its former form.
        auto t = std::make_unique<Table<T>>();
        if (v_.count_ > 0) {
            // The old block becomes the first one, exactly full, so its items keep their addresses
            // and the next append adds a block.
            t->blocks.push_back({direct(), 0, v_.count_});
            t->capacity = v_.count_;
        }
        v_.items_ = t.release();
        v_.grown_ = true;
        return table();
    }

    static void addBlock(Table<T>& t)
    {
        // At least 4 items, otherwise as many as there are already: an array parsed with 10
        // elements gets a block for 10 more at its first append. The second bound keeps the total
        // within kMaxItems.
        const std::size_t size = std::min(std::max<std::size_t>(t.capacity, 4), kMaxItems - t.capacity);
        T* items = allocateItems<T>(size);
        try {
            t.blocks.push_back({items, t.capacity, size});
        } catch (...) {
            freeItems(items);
            throw;
        }
        t.capacity += size;
    }

    JsonValue& v_;
};

// Receives the parser's events (the SAX interface of nlohmann::json). The items of open
// containers wait in one queue each, innermost last; a container gets exactly its items
// when it closes.
class JsonValue::Builder {
public:
    // Each event returns true to let the reader go on; parse_error() returns false to stop it.
    bool null() { return add(JsonValue()); }
    bool boolean(bool value) { return add(JsonValue(value)); }
    bool number_integer(std::int64_t value) { return add(JsonValue(static_cast<long long>(value))); }
    // The reader reports integers without a minus sign here. The constructor stores them as
    // Integer when they fit, so 5 and -5 have the same type.
    bool number_unsigned(std::uint64_t value) { return add(JsonValue(static_cast<unsigned long long>(value))); }
    bool number_float(double value, const std::string&) { return add(JsonValue(value)); }
    bool string(std::string& text) { return add(JsonValue(text)); }
    bool binary(nlohmann::json::binary_t&) { return add(JsonValue()); }  // not in JSON text

    bool start_object(std::size_t)
    {
        // Remembers where this object's members begin in the shared queue. Members of outer
        // objects that are still open lie before that position.
        open_.push_back({true, members_.size()});
        return true;
    }

    bool key(std::string& name)
    {
        // The name goes in with a null value, which the next complete value replaces through
        // add().
        members_.emplace_back(name);
        return true;
    }

    bool end_object()
    {
        // With the entry popped, add() at the end puts the finished object into the enclosing
        // container and not into itself.
        const std::size_t first = open_.back().first;
        open_.pop_back();
        NameIndex::Slots slots;
        const std::size_t kept = keepLastValues(first, slots);
        JsonValue object = JsonValue::object();
        Items<Member> items(object);
        items.adopt(members_.begin() + static_cast<std::ptrdiff_t>(first), kept);
        // setIndex() turns the container into table form, so small objects skip it and stay one
        // exact block.
        if (!slots.empty()) items.setIndex(std::move(slots));
        // Must precede add(): when the enclosing container is an object, its waiting member is the
        // last in the queue just after the inner members are gone.
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end());
        return add(std::move(object));
    }

    bool start_array(std::size_t)
    {
        open_.push_back({false, elements_.size()});
        return true;
    }

    bool end_array()
    {
        const std::size_t first = open_.back().first;
        open_.pop_back();
        JsonValue array = JsonValue::array();
        // For {"a":[1,2]} the two numbers wait in elements_ while the member "a" waits in
        // members_. This takes both numbers, and add() then stores the array in "a".
        Items<JsonValue>(array).adopt(elements_.begin() + static_cast<std::ptrdiff_t>(first), elements_.size() - first);
        elements_.resize(first);
        return add(std::move(array));
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e)
    {
        // Kept for parse(), which passes the text on to the caller's Result.
        error_ = e.what();
        return false;
    }

    JsonValue& root() { return root_; }
    const std::string& error() const { return error_; }

private:
    struct Open {
        bool object;
        std::size_t first;  // its first item in elements_ or members_
    };

    bool add(JsonValue&& value)
    {
        // Outside every container the value is the whole document. Inside an object it belongs to
        // the member that key() added last.
        if (open_.empty()) root_ = std::move(value);
        else if (open_.back().object) members_.back().value = std::move(value);
        else elements_.push_back(std::move(value));
        return true;
    }

    // A later member of the same name replaces the earlier one's value in its place.
    // Leaves the members to keep at first…first + kept; slots indexes them when they are
    // many.
    std::size_t keepLastValues(std::size_t first, NameIndex::Slots& slots)
    {
        const std::size_t n = members_.size() - first;
        const auto nameAt = [&](std::size_t p) -> std::string_view { return members_[first + p].name; };
        // Sized for all n members, repeated names included, so the slots do not have to grow in
        // the loop.
        if (n > kIndexFrom) slots.assign(NameIndex::slotsFor(n), 0);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            Member& member = members_[first + i];
            std::size_t earlier = kNotFound;
            if (!slots.empty()) {
                earlier = NameIndex::find(slots, member.name, nameAt);
            } else {
                for (std::size_t p = 0; p < kept && earlier == kNotFound; ++p)
                    if (nameAt(p) == member.name) earlier = p;
            }
            if (earlier != kNotFound) {
                // For a:1, b:2, a:3 the third member finds position 0 and puts 3 there, leaving
                // a:3, b:2 and a kept count of 2.
                members_[first + earlier].value = std::move(member.value);
                continue;
            }
            // Closes the gaps left by repeated names. The test avoids moving a member onto itself.
            if (kept != i) members_[first + kept] = std::move(member);
            // Follows the move, because nameAt(kept) reads the name from its new place.
            if (!slots.empty()) NameIndex::insert(slots, nameAt(kept), kept);
            ++kept;
        }
        // Repeats can bring the number down to 8 or fewer, and objects of that size carry no
        // index.
        if (kept <= kIndexFrom) slots.clear();
        return kept;
    }

    JsonValue root_;
    std::vector<Open> open_;
    std::deque<JsonValue> elements_;
    std::deque<Member> members_;
    std::string error_;
};

JsonValue::JsonValue() = default;

JsonValue::~JsonValue() { release(); }

JsonValue::JsonValue(const JsonValue& other) : type_(other.type_)
{
    switch (other.type()) {
    case Type::String:
        // An empty string has no object behind it, so the copy keeps the null pointer it started
        // with.
        if (other.s_) s_ = new std::string(*other.s_);
        break;
    case Type::Array: Items<JsonValue>(*this).copyFrom(Items<JsonValue>(other)); break;
    case Type::Object: Items<Member>(*this).copyFrom(Items<Member>(other)); break;
    // Copies the whole word, whichever union member is in use; these types own nothing.
    default: i_ = other.i_;
    }
}

JsonValue::JsonValue(JsonValue&& other) noexcept { take(other); }

JsonValue& JsonValue::operator=(const JsonValue& other)
{
    if (this != &other) {
        // Copying first also means that a failed allocation leaves this value as it was.
        JsonValue copy(other);  // other may be a member of this value
        *this = std::move(copy);
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept
{
    if (this != &other) {
        // The old content lives until the end of this block, after take() has read other. So v =
        // std::move(v["a"]) works although "a" is part of v.
        JsonValue old(std::move(*this));  // other may live inside the old content
        take(other);
    }
    return *this;
}

// Takes over the word without freeing what this value held, so callers pass a value that owns
// nothing. other becomes null, which leaves the content with one owner.
void JsonValue::take(JsonValue& other) noexcept
{
    type_ = other.type_;
    grown_ = other.grown_;
    count_ = other.count_;
    i_ = other.i_;
    other.type_ = tagOf(Type::Null);
    other.grown_ = false;
    other.count_ = 0;
    other.i_ = 0;
}

JsonValue::JsonValue(const std::string& text) : type_(tagOf(Type::String))
{
    if (!text.empty()) s_ = new std::string(text);
}
JsonValue::JsonValue(const char* text)
{
    // A null pointer leaves the type at Null, while "" gives a string value without an allocation.
    if (text) {
        type_ = tagOf(Type::String);
        if (*text) s_ = new std::string(text);
    }
}
JsonValue::JsonValue(bool value) : type_(tagOf(Type::Boolean)) { b_ = value; }
JsonValue::JsonValue(int value) : type_(tagOf(Type::Integer)), i_(value) {}
JsonValue::JsonValue(long value) : type_(tagOf(Type::Integer)), i_(value) {}
JsonValue::JsonValue(long long value) : type_(tagOf(Type::Integer)), i_(value) {}
JsonValue::JsonValue(unsigned value) : type_(tagOf(Type::Integer)), i_(value) {}
JsonValue::JsonValue(unsigned long value) : JsonValue(static_cast<unsigned long long>(value)) {}
JsonValue::JsonValue(unsigned long long value)
{
    // Unsigned is used just above the signed range: 5 is stored as Integer and 9223372036854775808
    // as Unsigned. integer() and operator== rely on this rule.
    if (value <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
        type_ = tagOf(Type::Integer);
        i_ = static_cast<std::int64_t>(value);
    } else {
        type_ = tagOf(Type::Unsigned);
        u_ = value;
    }
}
JsonValue::JsonValue(double value) : type_(tagOf(Type::Double)) { d_ = value; }

// This and the assignments below build a temporary first and then move it in, so text that points
// into this value's own string is copied before that string is freed.
JsonValue& JsonValue::operator=(const std::string& text) { return *this = JsonValue(text); }
JsonValue& JsonValue::operator=(const char* text) { return *this = JsonValue(text); }
JsonValue& JsonValue::operator=(bool value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(int value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(unsigned value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(long value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(unsigned long value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(long long value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(unsigned long long value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(double value) { return *this = JsonValue(value); }

JsonValue JsonValue::array()
{
    JsonValue v;
    v.becomeArray();
    return v;
}

JsonValue JsonValue::object()
{
    JsonValue v;
    v.becomeObject();
    return v;
}

// Stands for absent members and elements in const lookups. It lasts until the program ends, so
// references to it may be kept.
const JsonValue& JsonValue::null()
{
    static const JsonValue sharedNull;
    return sharedNull;
}

// Frees the content but leaves the type, and for strings the old pointer too. A caller that goes
// on using the value must reset both, as clear() does.
void JsonValue::release() noexcept
{
    switch (type()) {
    case Type::String: delete s_; break;
    case Type::Array: Items<JsonValue>(*this).destroy(); break;
    case Type::Object: Items<Member>(*this).destroy(); break;
    default: break;
    }
}

void JsonValue::clear() noexcept
{
    release();
    type_ = tagOf(Type::Null);
    // Makes the word zero, so that a container started from here has no items. count_ and grown_
    // are already zero, through destroy() or because the type does not use them.
    i_ = 0;
}

void JsonValue::becomeArray()
{
    // An array keeps its elements; a value of another type is dropped and an empty array takes its
    // place.
    if (isArray()) return;
    clear();
    type_ = tagOf(Type::Array);
}

void JsonValue::becomeObject()
{
    if (isObject()) return;
    clear();
    type_ = tagOf(Type::Object);
}

bool JsonValue::isNumber() const
{
    return type() == Type::Integer || type() == Type::Unsigned || type() == Type::Double;
}

bool JsonValue::boolean() const { return isBoolean() && b_; }

double JsonValue::number() const
{
    switch (type()) {
    // Integers beyond 2^53 may be rounded here, as a double has 53 significant bits.
    case Type::Integer: return static_cast<double>(i_);
    case Type::Unsigned: return static_cast<double>(u_);
    case Type::Double: return d_;
    default: return 0.0;
    }
}

std::int64_t JsonValue::integer() const
{
    switch (type()) {
    case Type::Integer: return i_;
    // A value of this type lies above the signed range by construction.
    case Type::Unsigned: return std::numeric_limits<std::int64_t>::max();
    case Type::Double: {
        if (std::isnan(d_)) return 0;
        // As a double this constant is 2^63, the first value that no longer fits. The limits must
        // be tested first, because converting an out-of-range double to an integer is undefined.
        if (d_ >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
        if (d_ <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d_);
    }
    default: return 0;
    }
}

std::uint64_t JsonValue::uinteger() const
{
    switch (type()) {
    // Negative numbers saturate at 0.
    case Type::Integer: return i_ < 0 ? 0 : static_cast<std::uint64_t>(i_);
    case Type::Unsigned: return u_;
    case Type::Double: {
        if (std::isnan(d_) || d_ <= 0) return 0;
        // As a double this constant is 2^64, so what passes fits the conversion.
        if (d_ >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(d_);
    }
    default: return 0;
    }
}

// The pointer belongs to this value and holds until the value is changed or destroyed. A string
// with a NUL inside seems to end there; str() gives its full length.
const char* JsonValue::string() const { return str().c_str(); }

const std::string& JsonValue::str() const { return isString() && s_ ? *s_ : emptyString(); }

bool JsonValue::booleanD(bool defaultValue) const { return isBoolean() ? b_ : defaultValue; }

double JsonValue::numberD(double defaultValue) const { return isNumber() ? number() : defaultValue; }

const char* JsonValue::stringD(const char* defaultValue) const
{
    // The type alone decides, so an empty string is returned as "" and not replaced by the
    // default.
    return isString() ? string() : defaultValue;
}

// Answers null for values that are not objects. key must not be null, which the callers check or
// replace.
JsonValue::Member* JsonValue::findMember(const char* key) const
{
    if (!isObject()) return nullptr;
    const Items<Member> members(*this);
    const std::size_t position = members.position(key);
    return position == kNotFound ? nullptr : &members[position];
}

JsonValue& JsonValue::operator[](const char* key)
{
    if (!key) key = "";
    // The lookup comes first, so reading an existing member through this form changes nothing. An
    // absent one is appended with a null value.
    if (Member* found = findMember(key)) return found->value;
    std::string name(key);  // key may point into a value that becomeObject() clears
    becomeObject();
    return Items<Member>(*this).appendMember(std::move(name)).value;
}

// Unlike the non-const operator[], a null key finds nothing here and does not stand for "".
const JsonValue& JsonValue::find(const char* key) const
{
    const Member* found = key ? findMember(key) : nullptr;
    return found ? found->value : null();
}

bool JsonValue::has(const char* key) const { return key && findMember(key); }

// Returns whether a member was removed. Positions behind it shift, so iterators taken before no
// longer match their members.
bool JsonValue::erase(const char* key)
{
    if (!isObject() || !key) return false;
    Items<Member> members(*this);
    const std::size_t position = members.position(key);
    if (position == kNotFound) return false;
    members.eraseMember(position);
    return true;
}

JsonDetail::MemberRef<JsonValue> JsonValue::memberAt(std::size_t index)
{
    // The index comes from an iterator and must be below the member count.
    Member& member = Items<Member>(*this)[index];
    return {member.name, member.value};
}

JsonDetail::MemberRef<const JsonValue> JsonValue::memberAt(std::size_t index) const
{
    const Member& member = Items<Member>(*this)[index];
    return {member.name, member.value};
}

JsonDetail::ObjectIterator JsonValue::beginObject()
{
    // For other types begin and end are both default iterators and compare equal, so a loop over
    // them runs zero times.
    if (!isObject()) return {};
    return JsonDetail::ObjectIterator(this, 0);
}

JsonDetail::ObjectIterator JsonValue::endObject()
{
    if (!isObject()) return {};
    // The end is fixed at the count of this moment; members appended during a loop are not
    // visited.
    return JsonDetail::ObjectIterator(this, count_);
}

JsonDetail::ConstObjectIterator JsonValue::beginObject() const
{
    if (!isObject()) return {};
    return JsonDetail::ConstObjectIterator(this, 0);
}

JsonDetail::ConstObjectIterator JsonValue::endObject() const
{
    if (!isObject()) return {};
    return JsonDetail::ConstObjectIterator(this, count_);
}

JsonValue& JsonValue::operator[](std::size_t index)
{
    // Content that is not an array is lost here. Index 3 on an empty array then appends four nulls
    // and returns the last.
    becomeArray();
    Items<JsonValue> elements(*this);
    while (elements.size() <= index) elements.emplaceBack();
    return elements[index];
}

JsonValue& JsonValue::operator[](int index)
{
    // A negative index means element 0 here, while the const form answers null for it.
    return (*this)[static_cast<std::size_t>(index < 0 ? 0 : index)];
}

const JsonValue& JsonValue::operator[](std::size_t index) const
{
    if (!isArray() || index >= count_) return null();
    return Items<JsonValue>(*this)[index];
}

const JsonValue& JsonValue::operator[](int index) const
{
    if (index < 0) return null();
    return (*this)[static_cast<std::size_t>(index)];
}

void JsonValue::resize(std::size_t n)
{
    becomeArray();
    Items<JsonValue> elements(*this);
    // Does nothing when n is not smaller than the size; the loop below then adds nulls.
    elements.truncate(n);
    while (elements.size() < n) elements.emplaceBack();
}

void JsonValue::push_back(const JsonValue& value)
{
    // The copy also keeps the value when this is not an array and becomeArray() clears it.
    JsonValue copy(value);  // value may be an element of this array
    becomeArray();
    Items<JsonValue>(*this).emplaceBack(std::move(copy));
}

std::size_t JsonValue::size() const { return isArray() || isObject() ? count_ : 0; }

bool JsonValue::fromString(const char* text, Result& result)
{
    // A null pointer is parsed as empty text, which is no JSON value and so ends as a parse error.
    return text ? parse(text, std::strlen(text), result) : parse("", 0, result);
}

bool JsonValue::fromString(const std::string& text, Result& result) { return parse(text.data(), text.size(), result); }

bool JsonValue::parse(const char* text, std::size_t size, Result& result)
{
    if (nestsTooDeep(std::string_view(text, size))) {
        // Cleared before fail(), because fail() may throw and the value has to be null in that
        // case too. The other failure paths keep the same order.
        clear();
        result.fail("JSON parse error: nested deeper than " + std::to_string(kMaxNesting) + " levels");
        return false;
    }
    // the reader takes a NUL byte for the end of the text; JSON allows none unescaped
    if (const void* nul = std::memchr(text, '\0', size)) {
        clear();
        result.fail("JSON parse error: NUL byte at offset " +
                    std::to_string(static_cast<const char*>(nul) - text));
        return false;
    }
    // The document is built apart from this value, which stays unchanged until the whole text has
    // been read.
    Builder builder;
    if (!nlohmann::json::sax_parse(text, text + size, &builder)) {
        clear();
        result.fail("JSON parse error: " + builder.error());
        return false;
    }
    *this = std::move(builder.root());
    result.setOk();
    return true;
}

bool JsonValue::fromFile(const std::string& path, Result& result)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable path is reported apart from faulty text. A file that opens but is empty fails
    // later, in the parser.
    if (!in) {
        clear();
        result.fail("cannot open JSON file: " + path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return fromString(text.str(), result);
}

// indent < 0: compact text; otherwise line breaks and indent blanks per level.
void JsonValue::write(std::string& out, int indent, int level) const
{
    // Shared by arrays and objects: it sets the brackets, commas and line breaks, and writeItem
    // adds one element or member.
    const auto writeItems = [&](char open, char close, const auto& items, auto writeItem) {
        out += open;
        bool first = true;
        items.forEach([&](const auto& item) {
            if (!first) out += ',';
            first = false;
            if (indent >= 0) {
                out += '\n';
                // Items stand one level deeper than their brackets: 4 blanks at level 0 with an
                // indent of 4.
                out.append(static_cast<std::size_t>((level + 1) * indent), ' ');
            }
            writeItem(item);
        });
        // An empty container has no line break inside, so pretty text shows it as [] or {}.
        if (indent >= 0 && !first) {
            out += '\n';
            out.append(static_cast<std::size_t>(level * indent), ' ');
        }
        out += close;
    };
    switch (type()) {
    case Type::Null: out += "null"; break;
    case Type::Boolean: out += b_ ? "true" : "false"; break;
    case Type::Integer: appendInteger(out, i_); break;
    case Type::Unsigned: appendInteger(out, u_); break;
    case Type::Double: appendDouble(out, d_); break;
    case Type::String: appendEscaped(out, str()); break;
    case Type::Array:
        writeItems('[', ']', Items<JsonValue>(*this),
                   [&](const JsonValue& element) { element.write(out, indent, level + 1); });
        break;
    case Type::Object:
        writeItems('{', '}', Items<Member>(*this), [&](const Member& member) {
            appendEscaped(out, member.name);
            out += indent >= 0 ? ": " : ":";
            member.value.write(out, indent, level + 1);
        });
        break;
    }
}

void JsonValue::toString(std::string& out, bool pretty) const
{
    // Replaces what out held; write() itself just appends.
    out.clear();
    write(out, pretty ? 4 : -1, 0);
}

std::string JsonValue::toString(bool pretty) const
{
    std::string out;
    toString(out, pretty);
    return out;
}

bool JsonValue::operator==(const JsonValue& other) const
{
    if (isNumber() && other.isNumber()) {
        // Integer and Unsigned cover separate ranges, so values of different type cannot be equal.
        // Comparing i_ compares all 64 bits, which serves both types.
        if (isInteger() && other.isInteger()) return type_ == other.type_ && i_ == other.i_;
        // With a double on either side both are compared as doubles: 1 equals 1.0, and NaN does
        // not equal itself.
        return number() == other.number();
    }
    if (type_ != other.type_) return false;
    // Order counts for objects too: {"a":1,"b":2} differs from {"b":2,"a":1}, because members are
    // compared position by position.
    const auto sameItems = [](const auto& a, const auto& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    };
    switch (type()) {
    case Type::Null: return true;
    case Type::Boolean: return b_ == other.b_;
    case Type::String: return str() == other.str();
    case Type::Array: return sameItems(Items<JsonValue>(*this), Items<JsonValue>(other));
    case Type::Object: return sameItems(Items<Member>(*this), Items<Member>(other));
    default: return false;
    }
}

}  // namespace lx
