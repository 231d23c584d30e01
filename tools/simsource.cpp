// SPDX-License-Identifier: MIT
#include "simsource.h"

#include "feedxml.h"

#include <ostream>

SimSource::SimSource(MatchConfig config) : sim_(std::move(config))
{
    document_ = WriteFeedXml(sim_.Card());
}

void SimSource::SetCommentary(std::ostream* out)
{
    commentary_ = out;
    Tell(0); // what happened before the first document: the toss
}

bool SimSource::RecordTo(const std::filesystem::path& dir, std::string& error)
{
    if (!MakeFeedFolder(dir, error))
        return false;
    recordDir_ = dir;
    return Record(error);
}

bool SimSource::Advance()
{
    const size_t seen = sim_.Events().size();
    if (!sim_.Advance())
        return false;
    document_ = WriteFeedXml(sim_.Card());
    Tell(seen);
    std::string error;
    if (!recordDir_.empty() && !Record(error)) {
        if (commentary_)
            *commentary_ << "stumpwatch-feed: " << error << ", recording stopped" << std::endl;
        recordDir_.clear();
    }
    return true;
}

bool SimSource::Record(std::string& error)
{
    return SaveFeedDocument(recordDir_, size_t(sim_.Step()), document_, error);
}

void SimSource::Tell(size_t firstEvent)
{
    if (!commentary_)
        return;
    const auto& events = sim_.Events();
    for (size_t i = firstEvent; i < events.size(); ++i)
        *commentary_ << '[' << events[i].step << "] " << DescribeEvent(events[i]) << '\n';
    commentary_->flush();
}
