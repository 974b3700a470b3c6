// SPDX-License-Identifier: MIT
#include "fetch.h"

#include <utility>

namespace quillow {
namespace tools {

client::Request requestFor(const Options& options, const std::string& agent, client::Operation operation) {
    client::Request request;
    request.target = agent;
    request.version = options.version;
    request.community = options.community;
    request.operation = operation;
    request.maxRepetitions = options.maxRepetitions;
    request.timeoutMs = options.timeoutMs;
    request.retries = options.retries;
    return request;
}

const char* noAnswerReason(client::Status status) {
    switch (status) {
        case client::Status::Timeout: return "timeout";
        // A text that names no address at all is, to the operator, a name
        // that does not resolve: either way no address was found to ask.
        case client::Status::Unresolved:
        case client::Status::InvalidTarget: return "unresolved";
        default: return client::statusName(status);
    }
}

void Fetcher::add(const std::string& agent) {
    const std::uint64_t id = nextId_++;
    Agent& entry = agents_[id];
    entry.name = agent;
    entry.objects.resize(options_.oids.size());
    for (std::size_t i = 0; i < options_.oids.size(); ++i) {
        entry.objects[i].oid = options_.oids[i];
        entry.asked.push_back(i);
    }
    if (!send(id, entry)) {
        print(entry);
        agents_.erase(id);
    }
}

bool Fetcher::send(std::uint64_t id, Agent& agent) {
    client::Request request = requestFor(options_, agent.name, client::Operation::Get);
    for (const std::size_t i : agent.asked) request.oids.push_back(options_.oids[i]);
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

bool Fetcher::handle(client::Result& result) {
    const auto found = agents_.find(result.userData);
    if (found == agents_.end()) return false;
    Agent& agent = found->second;
    switch (result.status) {
        case client::Status::Ok: {
            // An answer binds the objects in the order asked. One that
            // leaves some out says nothing of those: they are "missing".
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
            break;
        }
        case client::Status::AgentError: {
            // An error-status stops the whole request, and its error-index
            // names the object that stopped it. That object gets the error;
            // the others are asked again without it, so that each object of
            // an SNMPv1 GET comes out with its own value or its own error.
            // Each round drops one object, so the rounds end. An index that
            // names no object (0 for tooBig or genErr, say) gives the error
            // to every object asked.
            const std::string name = client::errorStatusName(result.errorStatus);
            const auto index = result.errorIndex;
            tally_.objectError();
            if (index >= 1 && static_cast<std::size_t>(index) <= agent.asked.size()) {
                const auto at = static_cast<std::size_t>(index - 1);
                Object& object = agent.objects[agent.asked[at]];
                settle(object, name);
                agent.asked.erase(agent.asked.begin() + static_cast<std::ptrdiff_t>(at));
                if (!agent.asked.empty() && send(found->first, agent)) return true;
            } else {
                for (const std::size_t i : agent.asked) settle(agent.objects[i], name);
                agent.asked.clear();
            }
            break;
        }
        default:
            for (const std::size_t i : agent.asked) settle(agent.objects[i], noAnswerReason(result.status));
            agent.asked.clear();
            tally_.noAnswer();
            break;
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
