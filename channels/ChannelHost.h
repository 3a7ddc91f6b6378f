#pragma once
// What the RIP channels (status reporter, control relay, discovery responder) need from
// the application around them: the shared printer status channel, where the printer is,
// the server's own address for discovery, the embedded flag and the end of the run after
// an application update. Each channel is given its host when it is made (the application's
// is AppChannelHost; tests pass a fake), and every connection copy keeps it.
#include <cstdint>
#include <string>

class PrinterStatusChannel;

class ChannelHost {
 public:
  virtual ~ChannelHost() = default;

  // The application's printer status channel (shared; see PrinterStatusChannel).
  virtual PrinterStatusChannel& StatusChannel() = 0;
  // Printer address ("a.b.c.d") and its control port, read at each use: they are set by
  // the boot thread before any listener opens.
  virtual std::string PrinterAddress() = 0;
  virtual int PrinterControlPort() = 0;
  // IP address text of the server configuration (offset 0 of "XR_BREVANT_INFO").
  virtual std::string ServerAddress() = 0;
  // True on the embedded edition (the one that may set the machine's clock).
  virtual bool IsEmbedded() = 0;
  // An application update package has been stored: ends the run so that the process
  // exits with code 1 and whatever started it installs the package.
  virtual void EndForUpdate() = 0;
  // Free bytes of the system volume, where application update packages are stored; false
  // when they cannot be told. The default asks the file system of volume C.
  virtual bool SystemVolumeFree(uint64_t& bytes);

  // The "Network" log channel, which carries every line of the RIP channels.
  static int LogChannel();
};
