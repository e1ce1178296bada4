#pragma once

// A field table: the entries that say what a record writes, in writing order, and which of
// its members are read back. The property writer, the item writer and the property reader
// walk a record's table, so each field is named once. A record's table is a specialisation
// of fields::table<Record>: a tuple of the entries below (the model's are in
// sysinf/record_fields.h).
//
// Keys are the record's own names: the property writer translates them ("widthPixels" ->
// "res/x", "CL_DEVICE_NAME" -> "name"), the item writer keeps them. Entries:
//   field(key, &Record::member)     a member: written, and read back where the reader reads the record
//   written(key, &Record::member)   a member that is written but never read back
//   readOnly(key, &Record::member)  a member that is read back but never written
//   derived(key, getter)            a value made from the record (member function or function), written
//   count(key, &Record::list)       the number of elements of a member list, unsigned 64-bit, written
//   named(&Record::pairs)           every (name, value) pair of a member, under its own name, written
//   list(key, &Record::records)     a nested list of records: the property writer's writeList; the
//                                   item writer leaves it out (its elements have items of their own)
//   when(predicate, entries...)     the entries, for the records the predicate accepts
//
// A sink takes write(key, value) for the value types of PropertyWriter::write (std::array
// members arrive as vectors) and writeList(key, records).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

namespace sysinf {

namespace fields {

enum class Use { writeAndRead, writeOnly, readOnly };

template <Use use, typename Source>
struct Value {
    const char* key;
    Source source;
};

template <typename Member>
struct Count {
    const char* key;
    Member member;
};

template <typename Member>
struct Named {
    Member member;
};

template <typename Member>
struct List {
    const char* key;
    Member member;
};

template <typename Predicate, typename... Entries>
struct When {
    Predicate accepts;
    std::tuple<Entries...> entries;
};

template <typename Record, typename T>
constexpr Value<Use::writeAndRead, T Record::*> field(const char* key, T Record::*member)
{
    return {key, member};
}

template <typename Record, typename T>
constexpr Value<Use::writeOnly, T Record::*> written(const char* key, T Record::*member)
{
    return {key, member};
}

template <typename Record, typename T>
constexpr Value<Use::readOnly, T Record::*> readOnly(const char* key, T Record::*member)
{
    return {key, member};
}

template <typename Getter>
constexpr Value<Use::writeOnly, Getter> derived(const char* key, Getter getter)
{
    return {key, getter};
}

template <typename Member>
constexpr Count<Member> count(const char* key, Member member)
{
    return {key, member};
}

template <typename Member>
constexpr Named<Member> named(Member member)
{
    return {member};
}

template <typename Member>
constexpr List<Member> list(const char* key, Member member)
{
    return {key, member};
}

template <typename Predicate, typename... Entries>
constexpr When<Predicate, Entries...> when(Predicate accepts, Entries... entries)
{
    return {accepts, std::tuple<Entries...>(entries...)};
}

template <typename T>
const T& writable(const T& value)
{
    return value;
}

template <typename T, std::size_t N>
std::vector<T> writable(const std::array<T, N>& values)
{
    return std::vector<T>(values.begin(), values.end());
}

template <typename Sink, typename Record, Use use, typename Source>
void write(Sink& sink, const Record& record, const Value<use, Source>& entry)
{
    if constexpr (use != Use::readOnly) sink.write(entry.key, writable(std::invoke(entry.source, record)));
}

template <typename Sink, typename Record, typename Member>
void write(Sink& sink, const Record& record, const Count<Member>& entry)
{
    sink.write(entry.key, static_cast<std::uint64_t>((record.*entry.member).size()));
}

template <typename Sink, typename Record, typename Member>
void write(Sink& sink, const Record& record, const Named<Member>& entry)
{
    for (const auto& pair : record.*entry.member) sink.write(pair.first, pair.second);
}

template <typename Sink, typename Record, typename Member>
void write(Sink& sink, const Record& record, const List<Member>& entry)
{
    sink.writeList(entry.key, record.*entry.member);
}

template <typename Sink, typename Record, typename Entries>
void writeEntries(Sink& sink, const Record& record, const Entries& entries);

template <typename Sink, typename Record, typename Predicate, typename... Entries>
void write(Sink& sink, const Record& record, const When<Predicate, Entries...>& entry)
{
    if (entry.accepts(record)) writeEntries(sink, record, entry.entries);
}

template <typename Sink, typename Record, typename Entries>
void writeEntries(Sink& sink, const Record& record, const Entries& entries)
{
    std::apply([&](const auto&... entry) { (write(sink, record, entry), ...); }, entries);
}

// Members the reader takes back; nothing else of a table is read.
template <typename Visit, Use use, typename Source>
void visitRead(Visit& visit, const Value<use, Source>& entry)
{
    if constexpr (use != Use::writeOnly) visit(entry.key, entry.source);
}

template <typename Visit, typename Entry>
void visitRead(Visit&, const Entry&)
{
}

template <typename Record>
constexpr std::tuple<> missingTable()
{
    static_assert(sizeof(Record) == 0, "the record has no field table");
    return {};
}

// The field table of a record: its entries as a tuple, one specialisation per record.
template <typename Record>
inline constexpr auto table = missingTable<Record>();

}  // namespace fields

// Gives the record's table to the sink, entry by entry.
template <typename Sink, typename Record>
void writeFields(Sink& sink, const Record& record)
{
    fields::writeEntries(sink, record, fields::table<Record>);
}

// Calls visit(key, &Record::member) for every member the property reader takes back, in table order.
template <typename Record, typename Visit>
void visitReadFields(Visit visit)
{
    std::apply([&](const auto&... entry) { (fields::visitRead(visit, entry), ...); }, fields::table<Record>);
}

}  // namespace sysinf
