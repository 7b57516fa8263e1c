// The module's one entry point: the host makers, found by name (kHostMakersSymbol).
#include "hosts/launch/host_module.h"

extern "C" {
extern const platform::HostMakers kambrel_host_makers;
const platform::HostMakers kambrel_host_makers = {platform::MakeHeadlessHost, platform::MakeWindowHost,
                                                  platform::MakeRecorderHost};
}
