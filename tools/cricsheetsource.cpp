// SPDX-License-Identifier: MIT
#include "cricsheetsource.h"

#include "feedxml.h"

#include <ostream>

CricsheetSource::CricsheetSource(CricsheetMatch match) : player_(std::move(match)) {}

void CricsheetSource::SetCommentary(std::ostream* out)
{
    commentary_ = out;
    Tell(position_);
}

bool CricsheetSource::RecordTo(const std::filesystem::path& dir, std::string& error)
{
    if (!MakeFeedFolder(dir, error))
        return false;
    recordDir_ = dir;
    return Record(position_, error);
}

std::string CricsheetSource::Document() const
{
    return WriteFeedXml(player_.Cards()[position_]);
}

bool CricsheetSource::Advance()
{
    if (position_ + 1 >= Count())
        return false;
    ++position_;
    Tell(position_);
    std::string error;
    if (!recordDir_.empty() && !Record(position_, error)) {
        if (commentary_)
            *commentary_ << "stumpwatch-feed: " << error << ", recording stopped" << std::endl;
        recordDir_.clear();
    }
    return true;
}

bool CricsheetSource::Record(size_t position, std::string& error)
{
    return SaveFeedDocument(recordDir_, position, WriteFeedXml(player_.Cards()[position]), error);
}

void CricsheetSource::Tell(size_t upTo)
{
    if (!commentary_)
        return;
    const auto& events = player_.Events();
    while (told_ < events.size() && size_t(events[told_].step) <= upTo) {
        *commentary_ << '[' << events[told_].step << "] " << DescribeEvent(events[told_]) << '\n';
        ++told_;
    }
    commentary_->flush();
}

std::filesystem::path FindMatchFile(const std::filesystem::path& name,
                                    const std::filesystem::path& programDir)
{
    std::error_code ec;
    if (std::filesystem::exists(name, ec) || name.has_parent_path())
        return name;
    for (const auto& dir :
         {programDir / ".." / "share" / "stumpwatch" / "matches", programDir / "matches"}) {
        for (const auto& candidate : {dir / name, dir / (name.string() + ".json")}) {
            if (std::filesystem::is_regular_file(candidate, ec))
                return candidate.lexically_normal();
        }
    }
    return name;
}
