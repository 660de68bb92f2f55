/*
 * Builds the lock-file and local-server names from one shared prefix and the instance GUID.
 */
#include "frontend/InstanceNames.h"

std::string InstanceLockName() { return std::string("Tavix4ThunderbirdMainWindow-") + kInstanceGuid + ".lock"; }
std::string InstanceServerName() { return std::string("Tavix4ThunderbirdMainWindow-") + kInstanceGuid; }
