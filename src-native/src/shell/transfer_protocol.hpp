#pragma once
// What the host and its web-process extension say to each other on the large
// path of the command channel. Both sides build with this file.

namespace quillavent_shell {

// A call: (command, origin of the sending page, named arguments as JSON text,
// request headers as a JSON object's text, whether a body descriptor follows).
inline constexpr const char* kTransferMessage = "quillavent-transfer";
inline constexpr const char* kTransferMessageType = "(ssssb)";
// Its reply: (kind, text, whether a descriptor follows); see TransferAnswer.
inline constexpr const char* kTransferReply = "quillavent-transfer-reply";
inline constexpr const char* kTransferReplyType = "(ssb)";
// The page's global through which the extension offers the call; the host
// bridge takes it off the window for itself.
inline constexpr const char* kTransferGlobal = "__QUILLAVENT_TRANSFER__";
// Where the web-process extension lives, beside the executable.
inline constexpr const char* kWebExtensionFolder = "web-extensions";

}  // namespace quillavent_shell
