// Settings built into the frontend.

/**
 * The crash-report DSN. Its public key must be the native crash-report
 * client's; envelopes never leave the page over the network, the desktop
 * program sends them on.
 */
export const crashReportDsn = "https://00000000000000000000000000000000@crash-reports.invalid/1";

/** The origin under which the desktop program serves the page's own assets. */
export const assetScheme = "vantor-ui:";
export const assetHost = "localhost";

/** The website's download page, where the installer always is. */
export const downloadPageAddress = "https://vantor.games/download";
