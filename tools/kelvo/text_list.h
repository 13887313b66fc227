// A null-terminated array of UTF-16 texts, as the library takes dependency lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kelvo.h"
#include "utf.h"

namespace kelvo::tool {

class TextList {
public:
    TextList(const std::vector<std::string>& texts, std::string_view what) {
        texts_.reserve(texts.size());
        for (const std::string& text : texts) texts_.push_back(ToWide(text, what));
        for (const Wide& text : texts_) pointers_.push_back(text.c_str());
        pointers_.push_back(nullptr);
    }
    TextList(const TextList&) = delete;
    TextList& operator=(const TextList&) = delete;

    // Null for no texts, which the library takes as an empty list.
    const kelvoChar* const* Get() const { return texts_.empty() ? nullptr : pointers_.data(); }

private:
    std::vector<Wide> texts_;
    std::vector<const kelvoChar*> pointers_;
};

}  // namespace kelvo::tool
