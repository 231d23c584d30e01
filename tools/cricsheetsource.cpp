// SPDX-License-Identifier: MIT
#include "cricsheetsource.h"

#include "cricsheetplayer.h"
#include "feedxml.h"

#include <ostream>

void PackedTexts::Append(const std::string& text)
{
    open_ += text;
    ends_.push_back(uint32_t(open_.size()));
    if (ends_.size() % kBlock == 0)
        Seal();
}

void PackedTexts::Seal()
{
    // The fastest level: the documents repeat each other so much that it
    // packs them many times over all the same.
    QByteArray packed =
        qCompress(reinterpret_cast<const uchar*>(open_.data()), qsizetype(open_.size()), 1);
    packed.squeeze(); // made in room for the worst case
    sealed_.push_back(std::move(packed));
    open_.clear();
    open_.shrink_to_fit();
}

std::string PackedTexts::At(size_t index) const
{
    const size_t block = index / kBlock;
    const size_t first = block * kBlock;
    const size_t begin = index == first ? 0 : ends_[index - 1];
    const size_t end = ends_[index];
    if (block >= sealed_.size())
        return open_.substr(begin, end - begin);
    if (cachedBlock_ != block) {
        cached_ = qUncompress(sealed_[block]);
        cachedBlock_ = block;
    }
    return std::string(cached_.constData() + begin, end - begin);
}

CricsheetSource::CricsheetSource(CricsheetMatch match) : teams_(match.teams), date_(match.date)
{
    // Each card is written and packed as it is made: only the match itself
    // and the current block are ever whole in memory.
    CricsheetPlayer::Sink sink;
    sink.card = [this](const FeedCard& card) { documents_.Append(WriteFeedXml(card)); };
    sink.event = [this](const MatchEvent& event) {
        events_.Append(DescribeEvent(event));
        eventAt_.push_back(uint32_t(event.step));
    };
    CricsheetPlayer(std::move(match), std::move(sink));
    current_ = documents_.At(0);
}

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

bool CricsheetSource::Advance()
{
    if (position_ + 1 >= Count())
        return false;
    ++position_;
    current_ = documents_.At(position_);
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
    return SaveFeedDocument(recordDir_, position, documents_.At(position), error);
}

void CricsheetSource::Tell(size_t upTo)
{
    if (!commentary_)
        return;
    while (told_ < eventAt_.size() && eventAt_[told_] <= upTo) {
        *commentary_ << '[' << eventAt_[told_] << "] " << events_.At(told_) << '\n';
        ++told_;
    }
    commentary_->flush();
}

std::filesystem::path FindMatchFile(const std::filesystem::path& name,
                                    const std::filesystem::path& programDir)
{
    if (name.has_parent_path())
        return name;
    std::error_code ec;
    for (const auto& dir :
         {programDir / ".." / "share" / "stumpwatch" / "matches", programDir / "matches"}) {
        for (const auto& candidate : {dir / name, dir / (name.string() + ".json")}) {
            if (std::filesystem::is_regular_file(candidate, ec))
                return candidate.lexically_normal();
        }
    }
    return {};
}
