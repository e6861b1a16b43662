// Settings built into the frontend.

/**
 * The crash-report DSN. Its public key must be the native crash-report
 * client's; envelopes never leave the page over the network, the desktop
 * program sends them on.
 */
export const crashReportDsn =
  "https://5f3c9a1e7b2d4c6f8a0e1b3d5c7f9a2e@o450821.ingest.crash-reports.vantor.games/450821347624";

/** The origin under which the desktop program serves the page's own assets. */
export const assetScheme = "vantor-ui:";
export const assetHost = "localhost";

/** The website's download page, where the installer always is. */
export const downloadPageAddress = "https://vantor.games/download";

/** The web store's domain, named where Sparks bought on the web are refunded. */
export const webStoreDomain = "vantor.games";
