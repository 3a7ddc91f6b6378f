/*
 * Opens a UDP endpoint: creates and binds a datagram socket, turns on broadcast, then starts a
 * service thread that runs a clone attached to the same descriptor. The owner and that thread
 * share a ServiceState, through which the owner raises `closing` and the thread, once Run returns,
 * closes the descriptor and signals `ended`. ReceiveFrom and SendTo convert between HVFpeer and
 * the platform endpoint.
 */
#include "framework/net/HVFsocket.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/net/HVFsocketState.h"

using platform::kNoSocket;
using platform::SocketHandle;

namespace {

platform::Endpoint ToEndpoint(const HVFpeer& p) {
  platform::Endpoint e;
  std::memcpy(e.ip, p.address.ip, 4);
  e.port = static_cast<uint16_t>(p.Port());
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// UDP

bool HVFsocket::OpenUDP(const char* name, int port, bool log, const char* bindAddress) {
  TakeChannel(name, log);
  if (service_ || socket_ != kNoSocket) CloseQuietly();
  SocketHandle s = platform::CreateUdpSocket();
  if (s == kNoSocket) return false;
  socket_ = s;  // stays with the object even when binding fails
  // Every interface unless an address is given: a datagram socket bound to one unicast
  // address no longer receives broadcasts, which discovery relies on.
  std::string address = bindAddress ? bindAddress : "";
  platform::Endpoint at;
  at.port = static_cast<uint16_t>(port);
  if (!platform::ParseIPv4(address.c_str(), at.ip) || !platform::BindSocket(s, at)) {
    Log("bind() failed");
    return false;
  }
  platform::SetBroadcast(s, true);

  auto state = std::make_shared<ServiceState>();
  state->fd = s;
  state->fdOpen = true;
  service_ = state;
  // The clone gets `served_` so that its Run can poll EndpointClosing on the same shared state the
  // owner flags.
  HVFsocket* copy = Clone();
  copy->Attach(s);
  copy->served_ = state;
  if (!serviceThread_.Start(name ? name : "", platform::Priority::Normal, [copy, state] {
        {
          std::lock_guard<std::mutex> lk(state->m);
          state->thread = std::this_thread::get_id();
        }
        copy->Run();
        copy->socket_ = kNoSocket;  // the descriptor is the service's: closed below
        state->CloseFd();
        delete copy;
        // End follows CloseFd, so a StopService that sees `ended` also knows the descriptor is
        // already closed.
        state->End();
      })) {
    copy->socket_ = kNoSocket;
    delete copy;
    service_.reset();
    return false;  // the socket stays with the object
  }
  return true;
}

// False when no served state is attached; otherwise reads `closing` under the state's lock.
bool HVFsocket::EndpointClosing() const {
  if (!served_) return false;
  std::lock_guard<std::mutex> lk(served_->m);
  return served_->closing;
}

// A negative size passes zero bytes; any result of zero or more, an empty datagram included, sets
// the peer from the sender.
int HVFsocket::ReceiveFrom(HVFpeer& peer, void* buffer, int size) {
  platform::Endpoint from;
  long r = platform::RecvFromSome(socket_, buffer, size > 0 ? static_cast<size_t>(size) : 0, from);
  if (r >= 0) {
    peer.Set(platform::FormatIPv4(from.ip).c_str(), from.port);
    Log("UDP from %s:%d", peer.Ip().c_str(), peer.Port());
  }
  return static_cast<int>(r);
}

// Unlike Send, a zero length with data sends an empty datagram rather than measuring a string.
int HVFsocket::SendTo(const HVFpeer& peer, const void* data, int length) {
  if (!data || length < 0) return -1;
  return static_cast<int>(platform::SendToSome(socket_, data, static_cast<size_t>(length), ToEndpoint(peer)));
}
