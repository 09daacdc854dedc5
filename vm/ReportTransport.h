#pragma once

#include <string>
#include <vector>

namespace coordinator {

// What the report desk needs of the message layer, for the report just received: to send a reply
// and to take the report's payload. The virtual machine is one; a test's recording is another.
class ReportTransport {
public:
    virtual ~ReportTransport() = default;
    // Sends the payload to tid in the workers' message layout; PVM's status.
    virtual int Reply(int tid, std::vector<char>& payload) = 0;
    // Copies the payload of the report just received into bytes. False, with error set, when the
    // message is not one length followed by that many bytes.
    virtual bool TakePayload(std::vector<char>& bytes, std::string& error) = 0;
};

}  // namespace coordinator
