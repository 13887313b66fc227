/*
 * Renders a finished Report as aligned text lines or as one JSON object. Both writers go through
 * the same order: function, request, status, the error outputs where the function has them, and
 * the answer on success. The variant in Field decides the form of a value, in WriteField for text
 * and in AddField for JSON. Text values pass through Printable, while JsonObject does the escaping
 * for JSON.
 */
#include "report.h"

#include <cstdio>

#include "json.h"
#include "status_names.h"

namespace kelvo::tool {
namespace {

constexpr std::size_t kLabelWidth = 16;

// Values start at column 16: "status:" is 7 characters and gets 9 spaces. A label of 15 or more
// fills the column with its colon and gets one space instead.
void Line(std::ostream& out, const std::string& label, const std::string& value) {
    std::string head = label + ":";
    if (head.size() < kLabelWidth)
        head.resize(kLabelWidth, ' ');
    else
        head += ' ';
    out << head << value << '\n';
}

void WriteField(std::ostream& out, const Field& field) {
    if (const auto* text = std::get_if<std::string>(&field.value)) {
        Line(out, field.label, Printable(*text));
    } else if (const auto* flag = std::get_if<bool>(&field.value)) {
        Line(out, field.label, *flag ? "yes (1)" : "no (0)");
    } else {
        const auto& items = std::get<std::vector<std::string>>(field.value);
        // A list shows its count on the label's line and then one indented line per item; two
        // users give "users:" with 2 and two lines below.
        Line(out, field.label, items.empty() ? "none" : std::to_string(items.size()));
        for (const std::string& item : items) out << "  " << Printable(item) << '\n';
    }
}

void AddField(JsonObject& json, const Field& field) {
    // The overload of Add follows from the variant's type, so a new alternative in Field needs an
    // Add of its own.
    std::visit([&](const auto& value) { json.Add(field.key, value); }, field.value);
}

}  // namespace

std::string Hex(std::uint32_t code) {
    // Ten characters, "0x" and eight digits, plus the terminator. Code 87 gives 0x00000057.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

std::string Printable(const std::string& utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : utf8) {
        // Unsigned, so that bytes from 0x80 up are not taken for control characters and UTF-8 text
        // passes unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

void WriteText(const Report& report, std::ostream& out) {
    Line(out, "function", report.function);
    for (const Field& field : report.request) WriteField(out, field);
    Line(out, "status", StatusName(report.status) + " (" + std::to_string(report.status) + ")");
    // Written after a success too. An absent error text drops its line and an empty one reads
    // "(empty)", so the two can be told apart.
    if (report.hasErrorOutputs) {
        Line(out, "error code", Hex(report.errorCode));
        if (report.errorText)
            Line(out, "error text",
                 report.errorText->empty() ? "(empty)" : Printable(*report.errorText));
    }
    if (report.status == KELVO_SUCCESS)
        for (const Field& field : report.answer) WriteField(out, field);
}

void WriteJson(const Report& report, std::ostream& out) {
    JsonObject json;
    json.Add("function", report.function);
    // The fields share one flat object with the fixed members, and JsonObject does not look for
    // duplicates: no field key may be "function", "status", "statusName", "errorCode" or
    // "errorText".
    for (const Field& field : report.request) AddField(json, field);
    // The cast selects the number overload, where a plain int would fit bool and int64 equally
    // well.
    json.Add("status", static_cast<std::int64_t>(report.status));
    json.Add("statusName", StatusName(report.status));
    if (report.hasErrorOutputs) {
        json.Add("errorCode", Hex(report.errorCode));
        json.AddNullable("errorText", report.errorText);
    }
    if (report.status == KELVO_SUCCESS)
        for (const Field& field : report.answer) AddField(json, field);
    out << json.Text() << '\n';
}

}  // namespace kelvo::tool
