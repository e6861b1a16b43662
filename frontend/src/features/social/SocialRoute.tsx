// The friends, party, messages and inbox pages with their party and rival
// pieces: one chunk, loaded when one of them is first opened.

import type { ComponentProps } from "preact";
import { SocialPartsContext } from "./parts";
import { SocialPages } from "./SocialPages";
import { socialParts } from "./wiring";

export function SocialRoute(props: ComponentProps<typeof SocialPages>) {
  return (
    <SocialPartsContext.Provider value={socialParts}>
      <SocialPages {...props} />
    </SocialPartsContext.Provider>
  );
}
