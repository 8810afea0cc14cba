// NetSocketPosix: NetSocket over BSD sockets. Sockets are non-blocking from
// the moment they are opened; readiness is waited for with poll(). IPv4 and
// IPv6 share one code path: addresses are kept in the 16-byte form and an
// IPv4 socket is given the last 4 bytes.
#pragma once

#include "core/io/net_socket.h"

#include <sys/socket.h>

class NetSocketPosix : public NetSocket {
	ZVCLASS(NetSocketPosix, NetSocket);

	enum NetError {
		ERR_NET_WOULD_BLOCK,
		ERR_NET_IS_CONNECTED,
		ERR_NET_IN_PROGRESS,
		ERR_NET_OTHER,
	};

	int _sock = -1;
	IP::Type _ip_type = IP::TYPE_NONE;
	bool _is_stream = false;

	NetError _get_socket_error() const;
	void _set_socket(int p_sock, IP::Type p_ip_type, bool p_is_stream);
	bool _can_use_ip(const IPAddress &p_ip, bool p_for_bind) const;
	void _set_close_exec_enabled(bool p_enabled);

public:
	// Fills p_addr for p_ip and p_port; returns the size used.
	static size_t _set_addr_storage(struct sockaddr_storage *p_addr, const IPAddress &p_ip, uint16_t p_port, IP::Type p_ip_type);
	static void _set_ip_port(const struct sockaddr_storage *p_addr, IPAddress *r_ip, uint16_t *r_port);

	[[nodiscard]] Error open(Type p_type, IP::Type &r_ip_type) override;
	void close() override;
	[[nodiscard]] Error bind(const IPAddress &p_addr, uint16_t p_port) override;
	[[nodiscard]] Error listen(int p_max_pending) override;
	[[nodiscard]] Error connect_to_host(const IPAddress &p_addr, uint16_t p_port) override;
	[[nodiscard]] Error poll(PollType p_type, int p_timeout) const override;
	[[nodiscard]] Error recv(uint8_t *p_buffer, int p_len, int &r_read) override;
	[[nodiscard]] Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IPAddress &r_ip, uint16_t &r_port, bool p_peek = false) override;
	[[nodiscard]] Error send(const uint8_t *p_buffer, int p_len, int &r_sent) override;
	[[nodiscard]] Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IPAddress &p_ip, uint16_t p_port) override;
	Ref<NetSocket> accept(IPAddress &r_ip, uint16_t &r_port) override;

	bool is_open() const override { return _sock != -1; }
	int get_available_bytes() const override;
	[[nodiscard]] Error get_socket_address(IPAddress *r_ip, uint16_t *r_port) const override;

	[[nodiscard]] Error set_broadcasting_enabled(bool p_enabled) override;
	void set_blocking_enabled(bool p_enabled) override;
	void set_ipv6_only_enabled(bool p_enabled) override;
	void set_tcp_no_delay_enabled(bool p_enabled) override;
	void set_reuse_address_enabled(bool p_enabled) override;

	// Installs this class as the platform socket.
	static void make_default();

	NetSocketPosix() {}
	~NetSocketPosix() override;
};
