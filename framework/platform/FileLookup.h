#pragma once
// Looking files up below a folder the way a server of static files needs it: the
// resolved location of a path (links followed) and a lookup that ignores letter case.
#include <string>

namespace platform {

// The absolute path with every link, "." and ".." resolved; false when the path does not exist.
bool RealPath(const std::string& path, std::string& out);
// True when `path` resolves to `folder` itself or to something inside it (links followed;
// both must exist).
bool IsInside(const std::string& folder, const std::string& path);
// `folder` joined with `relative` ('/'-separated, no leading '/'), each part of `relative`
// matched without regard to letter case when the exact name is absent; "" when some part
// cannot be found.
std::string FindNoCase(const std::string& folder, const std::string& relative);

}  // namespace platform
