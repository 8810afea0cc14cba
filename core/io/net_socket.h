// NetSocket: the engine's own socket interface, under the TCP peers, the UDP
// peers and the ENet layer. The platform provides the implementation
// (drivers/unix/net_socket_posix.h) and installs its factory at start-up.
//
// Calls never wait unless blocking was enabled: a transfer that cannot go on
// now returns ERR_BUSY, and poll() waits for readiness with a timeout.
#pragma once

#include "core/io/ip.h"
#include "core/io/ip_address.h"
#include "core/object/reference.h"

class NetSocket : public Reference {
	ZVCLASS(NetSocket, Reference);

protected:
	static NetSocket *(*_create)();

public:
	enum PollType {
		POLL_TYPE_IN,
		POLL_TYPE_OUT,
		POLL_TYPE_IN_OUT,
	};

	enum Type {
		TYPE_NONE,
		TYPE_TCP,
		TYPE_UDP,
	};

	// A new socket of the platform's kind; null when none was installed.
	static NetSocket *create();
	template <class T>
	static void make_default() {
		_create = []() -> NetSocket * { return znew(T); };
	}

	// r_ip_type picks the family; TYPE_ANY opens a dual-stack IPv6 socket
	// and, when the host has no IPv6, falls back to IPv4 and says so there.
	[[nodiscard]] virtual Error open(Type p_type, IP::Type &r_ip_type) = 0;
	virtual void close() = 0;
	[[nodiscard]] virtual Error bind(const IPAddress &p_addr, uint16_t p_port) = 0;
	[[nodiscard]] virtual Error listen(int p_max_pending) = 0;
	// Non-blocking: ERR_BUSY while the connection is being made; calling
	// again tells how it went (OK once connected).
	[[nodiscard]] virtual Error connect_to_host(const IPAddress &p_addr, uint16_t p_port) = 0;
	// Waits up to p_timeout milliseconds (negative: forever) for readiness.
	// OK when ready, ERR_BUSY on timeout, FAILED on a socket error.
	[[nodiscard]] virtual Error poll(PollType p_type, int p_timeout) const = 0;
	// r_read 0 with OK means the other side closed the stream.
	[[nodiscard]] virtual Error recv(uint8_t *p_buffer, int p_len, int &r_read) = 0;
	[[nodiscard]] virtual Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IPAddress &r_ip, uint16_t &r_port, bool p_peek = false) = 0;
	[[nodiscard]] virtual Error send(const uint8_t *p_buffer, int p_len, int &r_sent) = 0;
	[[nodiscard]] virtual Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IPAddress &p_ip, uint16_t p_port) = 0;
	// A connected socket from the queue of a listening one, or null.
	virtual Ref<NetSocket> accept(IPAddress &r_ip, uint16_t &r_port) = 0;

	virtual bool is_open() const = 0;
	virtual int get_available_bytes() const = 0;
	[[nodiscard]] virtual Error get_socket_address(IPAddress *r_ip, uint16_t *r_port) const = 0;

	[[nodiscard]] virtual Error set_broadcasting_enabled(bool p_enabled) = 0;
	virtual void set_blocking_enabled(bool p_enabled) = 0;
	virtual void set_ipv6_only_enabled(bool p_enabled) = 0;
	virtual void set_tcp_no_delay_enabled(bool p_enabled) = 0;
	virtual void set_reuse_address_enabled(bool p_enabled) = 0;

	NetSocket() {}
};
