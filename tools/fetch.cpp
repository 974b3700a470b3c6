// SPDX-License-Identifier: MIT
#include "fetch.h"

#include <utility>

namespace quillow {
namespace tools {

Ending endingOf(client::Status status) {
    switch (status) {
        case client::Status::UnknownEngineId:
        case client::Status::UnknownUserName:
        case client::Status::UnsupportedSecurityLevel:
        case client::Status::WrongDigest:
        case client::Status::DecryptionError:
        case client::Status::NotInTimeWindow:
        case client::Status::AgentReport: return Ending::Refused;
        case client::Status::InvalidSecurity:
        case client::Status::InvalidValue:
        case client::Status::InvalidOid:
        case client::Status::InvalidRequest:
        case client::Status::InvalidTimeout:
        case client::Status::CommunityTooLong: return Ending::BadSettings;
        default: return Ending::NoAnswer;
    }
}

const char* endingWord(client::Status status) {
    switch (status) {
        case client::Status::Timeout: return "timeout";
        // A text that names no address at all is, to the operator, a name
        // that does not resolve: either way no address was found to ask.
        case client::Status::Unresolved:
        case client::Status::InvalidTarget: return "unresolved";
        default: return client::statusName(status);
    }
}

void tallyEnding(Tally& tally, client::Status status) {
    switch (endingOf(status)) {
        case Ending::Refused: tally.objectError(); break;
        case Ending::BadSettings: tally.usage(); break;
        default: tally.noAnswer(); break;
    }
}

void Fetcher::add(const std::string& agent, const client::Request& base) {
    const std::uint64_t id = nextId_++;
    Agent& entry = agents_[id];
    entry.name = agent;
    entry.base = base;
    entry.base.target = agent;
    entry.base.operation = client::Operation::Get;
    entry.base.oids.clear();
    entry.objects.resize(oids_.size());
    for (std::size_t i = 0; i < oids_.size(); ++i) {
        entry.objects[i].oid = oids_[i];
        entry.asked.push_back(i);
    }
    if (!send(id, entry)) {
        if (progress_ != nullptr) progress_->failed();
        print(entry);
        agents_.erase(id);
    }
}

void Fetcher::refuse(const std::string& agent, const char* reason) {
    Agent entry;
    entry.name = agent;
    entry.objects.resize(oids_.size());
    for (std::size_t i = 0; i < oids_.size(); ++i) {
        entry.objects[i].oid = oids_[i];
        settle(entry.objects[i], reason);
    }
    tally_.usage();
    if (progress_ != nullptr) progress_->failed();
    print(entry);
}

bool Fetcher::send(std::uint64_t id, Agent& agent) {
    client::Request request = agent.base;
    for (const std::size_t i : agent.asked) request.oids.push_back(oids_[i]);
    request.userData = id;
    if (engine_.add(std::move(request)) == 0) {
        // Not even the queue had room: as good as no answer.
        for (const std::size_t i : agent.asked) settle(agent.objects[i], "outOfMemory");
        agent.asked.clear();
        tally_.noAnswer();
        return false;
    }
    return true;
}

void Fetcher::settle(Object& object, std::string reason) {
    object.isError = true;
    object.text = std::move(reason);
}

void Fetcher::answer(Agent& agent, client::Result& result) {
    // An answer binds the objects in the order asked. One that leaves some
    // out says nothing of those: they are "missing".
    for (std::size_t k = 0; k < agent.asked.size(); ++k) {
        Object& object = agent.objects[agent.asked[k]];
        if (k >= result.bindings.size()) {
            settle(object, "missing");
            tally_.objectError();
            continue;
        }
        client::Binding& binding = result.bindings[k];
        object.oid = std::move(binding.oid);
        if (binding.exception != client::Exception::None) {
            settle(object, client::exceptionName(binding.exception));
            tally_.objectError();
        } else {
            object.type = binding.typeName;
            object.text = std::move(binding.text);
        }
    }
    agent.asked.clear();
}

// An error-status stops the whole request, and its error-index names the
// object that stopped it. That object gets the error; the others are asked
// again without it, so that each object of an SNMPv1 GET comes out with
// its own value or its own error. Each round drops one object, so the
// rounds end. An index that names no object (0 for tooBig or genErr, say)
// gives the error to every object asked.
bool Fetcher::agentError(std::uint64_t id, Agent& agent, const client::Result& result) {
    const std::string name = client::errorStatusName(result.errorStatus);
    const auto index = result.errorIndex;
    tally_.objectError();
    if (index >= 1 && static_cast<std::size_t>(index) <= agent.asked.size()) {
        const auto at = static_cast<std::size_t>(index - 1);
        settle(agent.objects[agent.asked[at]], name);
        agent.asked.erase(agent.asked.begin() + static_cast<std::ptrdiff_t>(at));
        if (!agent.asked.empty() && send(id, agent)) return false;
    } else {
        for (const std::size_t i : agent.asked) settle(agent.objects[i], name);
        agent.asked.clear();
    }
    return true;
}

bool Fetcher::handle(client::Result& result) {
    const auto found = agents_.find(result.userData);
    if (found == agents_.end()) return false;
    Agent& agent = found->second;
    switch (result.status) {
        case client::Status::Ok:
            agent.answered = true;
            answer(agent, result);
            break;
        case client::Status::AgentError:
            agent.answered = true;
            if (!agentError(found->first, agent, result)) return true;
            break;
        default:
            for (const std::size_t i : agent.asked) settle(agent.objects[i], endingWord(result.status));
            agent.asked.clear();
            tallyEnding(tally_, result.status);
            if (endingOf(result.status) == Ending::Refused) agent.answered = true;
            break;
    }
    if (progress_ != nullptr) {
        if (agent.answered) {
            progress_->answered();
        } else if (result.status == client::Status::Timeout) {
            progress_->silent();
        } else {
            progress_->failed();
        }
    }
    print(agent);
    agents_.erase(found);
    return true;
}

void Fetcher::print(const Agent& agent) {
    for (const Object& object : agent.objects) {
        if (object.isError) {
            format_.error(out_, agent.name, object.oid, object.text.c_str());
        } else {
            format_.value(out_, agent.name, object.oid, object.type, object.text);
        }
    }
}

}  // namespace tools
}  // namespace quillow
