// The brand glyphs that the header and other pages share.

import markSvg from "../../assets/brand/vantor-mark.svg?raw";
// The header's wordmark comes with the page's first script: its first frame
// then waits on no request of its own.
import logoBlack from "../../assets/brand/vantor-games-logo-black.svg?inline";
import logoWhite from "../../assets/brand/vantor-games-logo-white.svg?inline";

export function Wordmark() {
  return (
    <span class="vantor-logo" aria-hidden="true">
      <img class="logo-light" src={logoBlack} alt="" />
      <img class="logo-dark" src={logoWhite} alt="" />
    </span>
  );
}

const markSource = `data:image/svg+xml,${encodeURIComponent(markSvg.trim())}`;

export function ProductMark() {
  return <img class="vantor-mark" src={markSource} alt="" aria-hidden="true" />;
}

// A four-pointed spark with a diamond cut out of its heart, drawn about
// (851, 207) and shifted into the view box.
const sparksPath =
  "M851 57Q866 192 1001 207Q866 222 851 357Q836 222 701 207Q836 192 851 57ZM851 167L891 207L851 247L811 207Z";

export function SparksGlyph({ size = 14 }: { size?: number }) {
  return (
    <svg class="sparks-glyph" width={size} height={size} viewBox="19 19 322 322" aria-hidden="true" focusable="false">
      <path transform="translate(-671 -27)" fill="currentColor" fill-rule="evenodd" d={sparksPath} />
    </svg>
  );
}

// Our own stand-in drawing for the coding-agent app: a terminal prompt.
export function AgentAppGlyph() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M4 4h16a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2Zm2.3 4.3L5 9.6l2.4 2.4L5 14.4l1.3 1.3L10 12Zm5.7 6.2v1.8h6v-1.8Z" />
    </svg>
  );
}
