// SPDX-License-Identifier: MIT
#include "walk.h"

#include <utility>

namespace quillow {
namespace tools {

void Walker::add(const std::string& agent, const client::Request& base) {
    client::Request request = base;
    request.target = agent;
    request.operation = client::Operation::Walk;
    request.oids.assign(1, root_);
    const client::RequestHandle handle = engine_.add(std::move(request));
    if (handle == 0) {
        format_.error(out_, agent, root_, "outOfMemory");
        tally_.noAnswer();
        if (progress_ != nullptr) progress_->failed();
        return;
    }
    walks_[handle] = Walk{agent, base, 0};
}

void Walker::refuse(const std::string& agent, const char* reason) {
    format_.error(out_, agent, root_, reason);
    tally_.usage();
    if (progress_ != nullptr) progress_->failed();
}

void Walker::print(Walk& walk, const std::vector<client::Binding>& bindings) {
    for (const client::Binding& binding : bindings) {
        // An agent may answer a step with an exception for an object inside
        // the subtree; the walk goes on after it, and the object is told as
        // an error, as quillow-get tells it.
        if (binding.exception != client::Exception::None) {
            format_.error(out_, walk.agent, binding.oid, client::exceptionName(binding.exception));
            tally_.objectError();
            continue;
        }
        format_.value(out_, walk.agent, binding.oid, binding.typeName, binding.text);
    }
    walk.shown += bindings.size();
}

void Walker::showSteps() {
    if (!stepByStep_) return;
    for (auto& entry : walks_) {
        read_.clear();
        if (engine_.takeBindings(entry.first, read_) > 0) print(entry.second, read_);
    }
}

void Walker::end(Walk& walk, const client::Result& result) {
    switch (result.status) {
        case client::Status::Ok:
            // A walk of a leaf finds nothing under it; what an operator who
            // walks a leaf wants is the leaf itself, so an empty subtree is
            // followed by a GET of its root, whose line says what is there:
            // a value, or the agent's error or exception (which then counts
            // as an object that gave no value). Its progress is the GET's.
            if (walk.shown == 0) {
                leaf_.add(walk.agent, walk.base);
                return;
            }
            break;
        case client::Status::AgentError:
            // The objects read before the error stand; the line after them
            // names the error on the subtree's root.
            format_.error(out_, walk.agent, root_, client::errorStatusName(result.errorStatus).c_str());
            tally_.objectError();
            break;
        case client::Status::AgentLoop:
            // The agent named an object that does not follow the one
            // before: walking on could go round for ever.
            format_.error(out_, walk.agent, root_, "agentLoop");
            tally_.objectError();
            break;
        default:
            format_.error(out_, walk.agent, root_, endingWord(result.status));
            tallyEnding(tally_, result.status);
            if (progress_ == nullptr) return;
            if (endingOf(result.status) == Ending::Refused || walk.shown > 0) {
                progress_->answered();
            } else if (result.status == client::Status::Timeout) {
                progress_->silent();
            } else {
                progress_->failed();
            }
            return;
    }
    if (progress_ != nullptr) progress_->answered();
}

bool Walker::handle(client::Result& result) {
    const auto found = walks_.find(result.handle);
    if (found == walks_.end()) return false;
    Walk& walk = found->second;
    print(walk, result.bindings);
    end(walk, result);
    walks_.erase(found);
    return true;
}

}  // namespace tools
}  // namespace quillow
