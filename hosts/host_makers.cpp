// The module's one entry point: the host makers, found by name (kHostMakersSymbol).
#include "hosts/launch/host_module.h"

extern "C" {
extern const hosts::HostMakers kambrel_host_makers;
const hosts::HostMakers kambrel_host_makers = {hosts::MakeHeadlessHost, hosts::MakeWindowHost, hosts::MakeRecorderHost};
}
