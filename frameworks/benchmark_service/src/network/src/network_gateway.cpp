/*
 * Defines the gateway interface's virtual destructor outside the header.
 */
#include "network/network_gateway.h"

namespace bsvc {

NetworkGateway::~NetworkGateway() = default;

}  // namespace bsvc
