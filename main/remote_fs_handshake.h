// The client side of the remote file system's handshake: connect over TCP,
// send the password's UTF-8 length (4 bytes, little-endian) and bytes, read
// a 4-byte little-endian reply where 0 means accepted. Every wait is
// bounded, so a silent or stalled server cannot hang start-up.
#pragma once

#include "core/error/error_list.h"
#include "core/string/string.h"

struct RemoteFsAddress {
	String host;
	int port = 6010;
};

// "host" or "host:port" (the port after the first ":").
RemoteFsAddress parse_remote_fs_address(const String &p_address);

// OK when the server accepted the password; ERR_CANT_RESOLVE,
// ERR_CANT_CONNECT, ERR_TIMEOUT, ERR_CONNECTION_ERROR or ERR_UNAUTHORIZED
// (a non-zero reply) otherwise.
[[nodiscard]] Error remote_fs_handshake(const RemoteFsAddress &p_address, const String &p_password, int p_timeout_msec);
