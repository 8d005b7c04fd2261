// A message service for tests: records every request and answers from a
// script (true when the script is empty, unless defaultAnswer is changed).
#pragma once

#include "services/Messages.h"

#include <deque>
#include <string>
#include <vector>

class RecordingMessages final : public MessageService
{
  public:
    RecordingMessages() { setMessageService(this); }
    ~RecordingMessages() override { setMessageService(nullptr); }
    RecordingMessages(const RecordingMessages&) = delete;
    RecordingMessages& operator=(const RecordingMessages&) = delete;

    bool show(const MessageRequest& request) override
    {
        requests.push_back(request);
        if (answers.empty())
            return defaultAnswer;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }

    // The texts and titles shown so far, in order.
    std::vector<std::pair<std::string, std::string>> shown() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : requests)
            out.emplace_back(r.text, r.title);
        return out;
    }
    void clear() { requests.clear(); }

    std::vector<MessageRequest> requests;
    std::deque<bool> answers;
    bool defaultAnswer = true;
};
