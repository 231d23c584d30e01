// SPDX-License-Identifier: MIT
#include "replaysource.h"

#include <algorithm>
#include <fstream>
#include <iterator>

bool ReplaySource::Load(const std::filesystem::path& dir, std::string& error)
{
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || it->path().extension() != ".xml" ||
            !it->is_regular_file(ec))
            continue;
        files.push_back(it->path());
    }
    if (ec) {
        error = "cannot read " + dir.string() + ": " + ec.message();
        return false;
    }
    if (files.empty()) {
        error = "no documents in " + dir.string();
        return false;
    }
    std::sort(files.begin(), files.end());

    std::vector<std::string> documents;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        if (in)
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            error = "cannot read " + file.string();
            return false;
        }
        documents.push_back(std::move(text));
    }
    documents_ = std::move(documents);
    position_ = 0;
    return true;
}

std::string ReplaySource::Document() const
{
    return documents_.empty() ? std::string() : documents_[position_];
}

bool ReplaySource::Advance()
{
    if (position_ + 1 >= documents_.size())
        return false;
    ++position_;
    return true;
}
