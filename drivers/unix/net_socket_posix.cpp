/*
 * Carries one BSD socket descriptor through its life: open or accept stores it in _sock, the
 * transfer calls use it, and close resets it. Addresses go to the system through _set_addr_storage
 * and come back through _set_ip_port, with _ip_type choosing the outgoing layout. Both open and
 * accept make the descriptor non-blocking, so a call that cannot finish yet returns ERR_BUSY
 * (accept returns an empty Ref), and the caller can wait with poll and call again. A failed bind
 * or listen, or a connect that fails outright, closes the socket, so open must come before another
 * try.
 */
#include "drivers/unix/net_socket_posix.h"

#include "core/io/net_traffic.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

void NetSocketPosix::make_default() {
	NetSocket::make_default<NetSocketPosix>();
}

size_t NetSocketPosix::_set_addr_storage(struct sockaddr_storage *p_addr, const IPAddress &p_ip, uint16_t p_port, IP::Type p_ip_type) {
	// Clears the fields that are not set below, such as the IPv6 flow label and scope id, which
	// would otherwise hold stack leftovers.
	memset(p_addr, 0, sizeof(struct sockaddr_storage));
	if (p_ip_type == IP::TYPE_IPV6 || p_ip_type == IP::TYPE_ANY) {
		struct sockaddr_in6 *addr6 = (struct sockaddr_in6 *)p_addr;
		addr6->sin6_family = AF_INET6;
		addr6->sin6_port = htons(p_port);
		// An address that is not valid stands for the wildcard here, so a bind listens on all
		// interfaces.
		if (p_ip.is_valid()) {
			memcpy(&addr6->sin6_addr.s6_addr, p_ip.get_ipv6(), 16);
		} else {
			addr6->sin6_addr = in6addr_any;
		}
		return sizeof(sockaddr_in6);
	}
	// An IPv4 socket: the address must be IPv4 (checked by the callers).
	struct sockaddr_in *addr4 = (struct sockaddr_in *)p_addr;
	addr4->sin_family = AF_INET;
	addr4->sin_port = htons(p_port);
	if (p_ip.is_valid()) {
		memcpy(&addr4->sin_addr.s_addr, p_ip.get_ipv4(), 4);
	} else {
		addr4->sin_addr.s_addr = INADDR_ANY;
	}
	return sizeof(sockaddr_in);
}

// The layout is read from the family the kernel filled in, not from the socket's own type. Either
// output may be null, and for another family both are left untouched.
void NetSocketPosix::_set_ip_port(const struct sockaddr_storage *p_addr, IPAddress *r_ip, uint16_t *r_port) {
	if (p_addr->ss_family == AF_INET) {
		const struct sockaddr_in *addr4 = (const struct sockaddr_in *)p_addr;
		if (r_ip) {
			r_ip->set_ipv4((const uint8_t *)&addr4->sin_addr.s_addr);
		}
		if (r_port) {
			*r_port = ntohs(addr4->sin_port);
		}
	} else if (p_addr->ss_family == AF_INET6) {
		const struct sockaddr_in6 *addr6 = (const struct sockaddr_in6 *)p_addr;
		if (r_ip) {
			r_ip->set_ipv6(addr6->sin6_addr.s6_addr);
		}
		if (r_port) {
			*r_port = ntohs(addr6->sin6_port);
		}
	}
}

// Reads errno, so it must run right after the failed call, before anything else can overwrite it.
NetSocketPosix::NetError NetSocketPosix::_get_socket_error() const {
	if (errno == EISCONN) {
		return ERR_NET_IS_CONNECTED;
	}
	// The first non-blocking connect gives EINPROGRESS; repeating it while the handshake runs
	// gives EALREADY.
	if (errno == EINPROGRESS || errno == EALREADY) {
		return ERR_NET_IN_PROGRESS;
	}
	// The two names may share one value, which this test allows but two switch cases would not.
	if (errno == EAGAIN || errno == EWOULDBLOCK) {
		return ERR_NET_WOULD_BLOCK;
	}
	return ERR_NET_OTHER;
}

// Whether p_ip can be used with this socket's family: an IPv4 socket takes
// only IPv4 addresses, an IPv6-only socket only IPv6 ones.
bool NetSocketPosix::_can_use_ip(const IPAddress &p_ip, bool p_for_bind) const {
	// A bind may name the wildcard, while a connect or send needs a concrete destination.
	if (p_for_bind && !(p_ip.is_valid() || p_ip.is_wildcard())) {
		return false;
	}
	if (!p_for_bind && !p_ip.is_valid()) {
		return false;
	}
	if (!p_ip.is_valid()) {
		return true; // The wildcard suits every family.
	}
	const IP::Type type = p_ip.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
	return !(_ip_type != IP::TYPE_ANY && type != _ip_type);
}

// Overwrites _sock without closing it, so the object must not hold a descriptor yet: open checks
// this first and accept passes a new object.
void NetSocketPosix::_set_socket(int p_sock, IP::Type p_ip_type, bool p_is_stream) {
	_sock = p_sock;
	_ip_type = p_ip_type;
	_is_stream = p_is_stream;
	// Child processes started by scripts must not inherit the connection.
	_set_close_exec_enabled(true);
}

void NetSocketPosix::_set_close_exec_enabled(bool p_enabled) {
	int flags = fcntl(_sock, F_GETFD, 0);
	if (flags < 0) {
		return;
	}
	// Changes one bit of the flags just read, so other descriptor flags survive.
	flags = p_enabled ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC);
	(void)fcntl(_sock, F_SETFD, flags);
}

// r_ip_type is both input and output: a request for TYPE_ANY can come back as TYPE_IPV4, and
// addresses used later must fit the returned type.
Error NetSocketPosix::open(Type p_sock_type, IP::Type &r_ip_type) {
	FAIL_COND_V(is_open(), ERR_ALREADY_IN_USE);
	FAIL_COND_V(r_ip_type > IP::TYPE_ANY || r_ip_type < IP::TYPE_NONE, ERR_INVALID_PARAMETER);
	FAIL_COND_V(p_sock_type != TYPE_TCP && p_sock_type != TYPE_UDP, ERR_INVALID_PARAMETER);

	const int family = r_ip_type == IP::TYPE_IPV4 ? AF_INET : AF_INET6;
	const int protocol = p_sock_type == TYPE_TCP ? IPPROTO_TCP : IPPROTO_UDP;
	const int type = p_sock_type == TYPE_TCP ? SOCK_STREAM : SOCK_DGRAM;
	int sock = ::socket(family, type, protocol);

	if (sock == -1 && r_ip_type == IP::TYPE_ANY) {
		// No IPv6 on this host: fall back to IPv4 and tell the caller.
		r_ip_type = IP::TYPE_IPV4;
		sock = ::socket(AF_INET, type, protocol);
	}
	FAIL_COND_V(sock == -1, FAILED);

	// Must precede the option setters below, which test _sock and _ip_type.
	_set_socket(sock, r_ip_type, p_sock_type == TYPE_TCP);

	if (family == AF_INET6) {
		// A dual-stack socket accepts IPv4 peers as mapped addresses.
		set_ipv6_only_enabled(r_ip_type != IP::TYPE_ANY);
	}

	set_blocking_enabled(false);
	return OK;
}

// Can be called repeatedly: once _sock is -1 no descriptor is closed again, which matters because
// the system may have reused the number.
void NetSocketPosix::close() {
	if (_sock != -1) {
		::close(_sock);
	}
	_sock = -1;
	_ip_type = IP::TYPE_NONE;
	_is_stream = false;
}

Error NetSocketPosix::bind(const IPAddress &p_addr, uint16_t p_port) {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	FAIL_COND_V(!_can_use_ip(p_addr, true), ERR_INVALID_PARAMETER);

	struct sockaddr_storage addr;
	size_t addr_size = _set_addr_storage(&addr, p_addr, p_port, _ip_type);

	if (::bind(_sock, (struct sockaddr *)&addr, (socklen_t)addr_size) != 0) {
		close();
		FAIL_V_MSG(ERR_UNAVAILABLE, "Failed to bind socket.");
	}
	return OK;
}

Error NetSocketPosix::listen(int p_max_pending) {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	if (::listen(_sock, p_max_pending) != 0) {
		close();
		FAIL_V_MSG(FAILED, "Failed to listen on socket.");
	}
	return OK;
}

// Meant to be called repeatedly while it returns ERR_BUSY: a pending handshake stays busy, and
// EISCONN on a later call turns into OK.
Error NetSocketPosix::connect_to_host(const IPAddress &p_host, uint16_t p_port) {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	FAIL_COND_V(!_can_use_ip(p_host, false), ERR_INVALID_PARAMETER);

	struct sockaddr_storage addr;
	size_t addr_size = _set_addr_storage(&addr, p_host, p_port, _ip_type);

	if (::connect(_sock, (struct sockaddr *)&addr, (socklen_t)addr_size) != 0) {
		switch (_get_socket_error()) {
			case ERR_NET_WOULD_BLOCK:
			case ERR_NET_IN_PROGRESS:
				return ERR_BUSY;
			case ERR_NET_IS_CONNECTED:
				return OK;
			default:
				close();
				return FAILED;
		}
	}
	return OK;
}

// p_timeout is in milliseconds: 0 only checks, a negative value waits without limit. After a
// signal the wait restarts with the full timeout, so it can last longer than asked.
Error NetSocketPosix::poll(PollType p_type, int p_timeout) const {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);

	struct pollfd pfd;
	pfd.fd = _sock;
	pfd.events = p_type == POLL_TYPE_IN ? POLLIN : (p_type == POLL_TYPE_OUT ? POLLOUT : (POLLIN | POLLOUT));
	pfd.revents = 0;

	int ret;
	do {
		ret = ::poll(&pfd, 1, p_timeout);
	} while (ret < 0 && errno == EINTR);

	// POLLNVAL means the descriptor is not open, so no later transfer could succeed.
	if (ret < 0 || (pfd.revents & POLLNVAL)) {
		return FAILED;
	}
	if (ret == 0) {
		return ERR_BUSY;
	}
	// A hang-up or error is reported as readiness: the next transfer tells
	// what happened (0 bytes for a closed stream, an error otherwise).
	return OK;
}

// OK with r_read at 0 on a stream, when p_len is above 0, means the peer closed its side; having
// no data yet is ERR_BUSY instead. A negative p_len is treated as 0.
Error NetSocketPosix::recv(uint8_t *p_buffer, int p_len, int &r_read) {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	r_read = 0;
	ssize_t n;
	do {
		n = ::recv(_sock, p_buffer, (size_t)MAX(p_len, 0), 0);
	} while (n < 0 && errno == EINTR);
	if (n < 0) {
		return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
	}
	r_read = (int)n;
	return OK;
}

Error NetSocketPosix::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IPAddress &r_ip, uint16_t &r_port, bool p_peek) {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	r_read = 0;
	struct sockaddr_storage from;
	socklen_t len = sizeof(struct sockaddr_storage);
	memset(&from, 0, len);

	ssize_t n;
	do {
		n = ::recvfrom(_sock, p_buffer, (size_t)MAX(p_len, 0), p_peek ? MSG_PEEK : 0, (struct sockaddr *)&from, &len);
	} while (n < 0 && errno == EINTR);
	if (n < 0) {
		return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
	}
	r_read = (int)n;
	// A peeked datagram stays queued and will be read again, so counting it here would count it
	// twice.
	if (!p_peek) {
		NetTraffic::count_in(r_read);
	}
	_set_ip_port(&from, &r_ip, &r_port);
	return OK;
}

// A stream may accept only part of the data: if 600 of 1000 bytes are taken, r_sent is 600 and the
// caller must send the other 400 itself.
Error NetSocketPosix::send(const uint8_t *p_buffer, int p_len, int &r_sent) {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	r_sent = 0;
	// A peer that has gone away must give an error here, not a SIGPIPE.
	ssize_t n;
	do {
		n = ::send(_sock, p_buffer, (size_t)MAX(p_len, 0), MSG_NOSIGNAL);
	} while (n < 0 && errno == EINTR);
	if (n < 0) {
		return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
	}
	r_sent = (int)n;
	return OK;
}

Error NetSocketPosix::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IPAddress &p_ip, uint16_t p_port) {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	// Checked before the address is built, since an IPv4 socket would take just 4 bytes of an IPv6
	// address.
	FAIL_COND_V(!_can_use_ip(p_ip, false), ERR_INVALID_PARAMETER);
	r_sent = 0;
	struct sockaddr_storage addr;
	size_t addr_size = _set_addr_storage(&addr, p_ip, p_port, _ip_type);
	ssize_t n;
	do {
		n = ::sendto(_sock, p_buffer, (size_t)MAX(p_len, 0), MSG_NOSIGNAL, (struct sockaddr *)&addr, (socklen_t)addr_size);
	} while (n < 0 && errno == EINTR);
	if (n < 0) {
		return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
	}
	r_sent = (int)n;
	NetTraffic::count_out(r_sent);
	return OK;
}

Ref<NetSocket> NetSocketPosix::accept(IPAddress &r_ip, uint16_t &r_port) {
	Ref<NetSocket> out;
	FAIL_COND_V(!is_open(), out);

	struct sockaddr_storage their_addr;
	socklen_t size = sizeof(their_addr);
	int fd;
	do {
		fd = ::accept(_sock, (struct sockaddr *)&their_addr, &size);
	} while (fd < 0 && errno == EINTR);
	if (fd == -1) {
		return out; // Nothing queued (or a transient fault): try again later.
	}

	_set_ip_port(&their_addr, &r_ip, &r_port);

	NetSocketPosix *ns = znew(NetSocketPosix);
	// The new socket takes the listener's family and kind, so later address checks and TCP options
	// behave the same on it.
	ns->_set_socket(fd, _ip_type, _is_stream);
	// Set explicitly because on Linux an accepted descriptor does not inherit the listener's
	// non-blocking mode.
	ns->set_blocking_enabled(false);
	out = Ref<NetSocket>(ns);
	return out;
}

// Returns -1 on failure, so that 0 can mean nothing is waiting. For UDP on Linux, FIONREAD gives
// the size of the next datagram, not the total queued.
int NetSocketPosix::get_available_bytes() const {
	FAIL_COND_V(!is_open(), -1);
	int len = 0;
	if (ioctl(_sock, FIONREAD, &len) != 0) {
		return -1;
	}
	return len;
}

// Gives the local end, not the peer. After a bind to port 0 this is how to learn which port the
// system picked.
Error NetSocketPosix::get_socket_address(IPAddress *r_ip, uint16_t *r_port) const {
	FAIL_COND_V(!is_open(), FAILED);
	struct sockaddr_storage saddr;
	socklen_t len = sizeof(saddr);
	memset(&saddr, 0, len);
	if (getsockname(_sock, (struct sockaddr *)&saddr, &len) != 0) {
		return FAILED;
	}
	_set_ip_port(&saddr, r_ip, r_port);
	return OK;
}

Error NetSocketPosix::set_broadcasting_enabled(bool p_enabled) {
	FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
	// IPv6 has no broadcast.
	FAIL_COND_V(_ip_type == IP::TYPE_IPV6, ERR_UNAVAILABLE);
	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, SOL_SOCKET, SO_BROADCAST, &par, sizeof(int)) != 0) {
		PRINT_WARN("Unable to change broadcast setting.");
		return FAILED;
	}
	return OK;
}

// Failures only warn and leave the socket in its previous mode.
void NetSocketPosix::set_blocking_enabled(bool p_enabled) {
	FAIL_COND(!is_open());
	int flags = fcntl(_sock, F_GETFL, 0);
	if (flags < 0) {
		PRINT_WARN("Unable to change non-block mode.");
		return;
	}
	flags = p_enabled ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
	if (fcntl(_sock, F_SETFL, flags) != 0) {
		PRINT_WARN("Unable to change non-block mode.");
	}
}

// Has to be set before bind, as Linux refuses the change on a bound socket; open does so right
// after creating it.
void NetSocketPosix::set_ipv6_only_enabled(bool p_enabled) {
	FAIL_COND(!is_open());
	// An IPv4 socket has no such option.
	FAIL_COND(_ip_type == IP::TYPE_IPV4);
	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, IPPROTO_IPV6, IPV6_V6ONLY, &par, sizeof(int)) != 0) {
		PRINT_WARN("Unable to change IPv4 address mapping over IPv6 option.");
	}
}

// Turning this on disables Nagle's algorithm, so small writes go out at once instead of being
// gathered. It applies to stream sockets only.
void NetSocketPosix::set_tcp_no_delay_enabled(bool p_enabled) {
	FAIL_COND(!is_open());
	FAIL_COND(!_is_stream);
	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, IPPROTO_TCP, TCP_NODELAY, &par, sizeof(int)) < 0) {
		PRINT_WARN("Unable to set TCP no delay option.");
	}
}

// Affects a later bind, so call it between open and bind; it lets a restarted server take a port
// whose old connections are still in TIME_WAIT.
void NetSocketPosix::set_reuse_address_enabled(bool p_enabled) {
	FAIL_COND(!is_open());
	int par = p_enabled ? 1 : 0;
	if (setsockopt(_sock, SOL_SOCKET, SO_REUSEADDR, &par, sizeof(int)) < 0) {
		PRINT_WARN("Unable to set socket REUSEADDR option.");
	}
}

NetSocketPosix::~NetSocketPosix() {
	close();
}
