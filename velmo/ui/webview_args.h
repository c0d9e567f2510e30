// The web view's command-line switches, the same for every program of the
// suite: no background services, sign-in, telemetry or extensions, and one
// renderer process.
#pragma once

#include <string_view>

namespace velmo::ui {

inline constexpr std::string_view kWebviewArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,msEdgeTranslate,msShoppingTrigger,"
    "msImplicitSignin,AutofillServerCommunication,OptimizationHints,MediaRouter,Translate,"
    "InterestFeedContentSuggestions,CalculateNativeWinOcclusion --disable-background-networking "
    "--disable-component-update --disable-domain-reliability --disable-client-side-phishing-detection "
    "--disable-sync --no-pings --no-first-run --disable-default-apps --disable-extensions "
    "--metrics-recording-only --renderer-process-limit=1";

}  // namespace velmo::ui
