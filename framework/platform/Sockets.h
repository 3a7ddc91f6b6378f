#pragma once
// IPv4 socket calls of the operating system, in the shape the socket classes need:
// handles are plain descriptors (kNoSocket = none), results are the call's own result
// with the error left in `LastSocketError()`, EINTR is retried here, and no send can
// raise SIGPIPE (a peer that went away is an error result, never a signal).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// Error codes that callers act on (the system's errno values are passed through as they
// are; these name the few that change what a caller does).
int SocketErrorTimedOut();      // a receive or send time-out (EAGAIN / EWOULDBLOCK)
int SocketErrorReset();         // the peer reset the connection (ECONNRESET)
int SocketErrorInvalid();       // EINVAL
int LastSocketError();          // errno of the calling thread's last failed call

// An IPv4 endpoint: address in network byte order as four bytes, port in host order.
struct Endpoint {
  uint8_t ip[4] = {};
  uint16_t port = 0;
};
// Dotted text ("127.0.0.1") to address bytes; "" and "0.0.0.0" give the any-address.
bool ParseIPv4(const char* text, uint8_t out[4]);
std::string FormatIPv4(const uint8_t ip[4]);

SocketHandle CreateTcpSocket();   // kNoSocket on failure
SocketHandle CreateUdpSocket();
// Closes the handle (ignores errors). Safe to call with kNoSocket.
void CloseSocket(SocketHandle s);
// Ends reading and writing on the socket; wakes a thread blocked in accept, recv or recvfrom
// on it. The handle stays valid until CloseSocket.
void ShutdownSocket(SocketHandle s);

// Connects with a limit on the wait for the peer's answer; 0 on success, else the error.
// The socket is blocking again afterwards.
int ConnectWithin(SocketHandle s, const Endpoint& to, uint32_t limitMs);
// Binds (with address re-use, so that a port closed a moment ago can be opened again).
bool BindSocket(SocketHandle s, const Endpoint& at);
bool ListenSocket(SocketHandle s, int backlog);
// kNoSocket on failure; `peer` gets the caller's endpoint.
SocketHandle AcceptSocket(SocketHandle s, Endpoint& peer);
// True for accept errors after which the listener can go on accepting (a connection that
// was aborted before it was taken, a short lack of descriptors or memory).
bool IsTransientAcceptError(int error);
bool IsResourceAcceptError(int error);

// Single calls; results as recv/send (never raising SIGPIPE).
long RecvSome(SocketHandle s, void* buffer, size_t length);
long SendSome(SocketHandle s, const void* data, size_t length);
long RecvFromSome(SocketHandle s, void* buffer, size_t length, Endpoint& from);
long SendToSome(SocketHandle s, const void* data, size_t length, const Endpoint& to);
// A piece of a gathered send: `size` bytes at `data`.
struct SendPiece {
  const void* data;
  size_t size;
};
// Pieces one system call takes (IOV_MAX).
constexpr size_t kMaxSendPieces = 1024;
// Sends all `count` pieces in order, as few system calls as the system allows (each takes
// up to kMaxSendPieces). False on an error or a send time-out, after part may have been sent.
bool SendPieces(SocketHandle s, const SendPiece* pieces, size_t count);

bool SetBroadcast(SocketHandle s, bool on);
bool SetRecvTimeoutMs(SocketHandle s, int ms);   // 0 = wait for ever
bool SetSendTimeoutMs(SocketHandle s, int ms);
bool SetSendBufferBytes(SocketHandle s, int bytes);
// The TCP congestion control of the socket, by the system's name for it ("cubic").
bool SetCongestionControl(SocketHandle s, const char* name);
// Endpoints of a bound or connected socket; false when it has none.
bool LocalEndpoint(SocketHandle s, Endpoint& out);
bool PeerEndpoint(SocketHandle s, Endpoint& out);

// Fills `size` bytes from the system's random source; false when it cannot.
bool RandomBytes(void* out, size_t size);

}  // namespace platform
