// The controls that open a page of Vantor's website. The shell opens it as
// one action at a time: pressed while another action runs, the opening
// waits its turn, and the control that was pressed says so until it runs or
// is taken back.

import type { ComponentChildren } from "preact";
import { createContext } from "preact";
import { useContext, useRef } from "preact/hooks";
import { Button, type ButtonProps } from "./primitives";

export const websiteWaitingText = "Waiting…";

/** What the shell tells its website controls. */
export interface WebsitePresses {
  /** Names the control whose press is being made, null once it is made. */
  pressing(control: object | null): void;
  /** The control whose press waits its turn, if one does. */
  waiting: object | null;
}

export const WebsitePressContext = createContext<WebsitePresses | null>(null);

/** One website control's press: whether it waits, and the press, which names the control to the shell. */
export function useWebsitePress(): { waits: boolean; press: (open: () => void) => void } {
  const presses = useContext(WebsitePressContext);
  const self = useRef<object>({}).current;
  return {
    waits: presses !== null && presses.waiting === self,
    press: (open) => {
      presses?.pressing(self);
      try {
        open();
      } finally {
        presses?.pressing(null);
      }
    },
  };
}

export type WebsiteButtonProps = Omit<ButtonProps, "onClick" | "children" | "confirms"> & {
  /** Opens the website, through the shell's `website`. */
  onPress: () => void;
  /** A plain `<button>` (a text link), not the shared Button. */
  plain?: boolean;
  /** What it shows; a function draws the waiting itself (a control of several parts). */
  children?: ComponentChildren | ((waits: boolean) => ComponentChildren);
};

/** A website control: disabled, busy and "Waiting…" while its press waits its turn. */
export function WebsiteButton({
  onPress,
  plain = false,
  children,
  disabled,
  className,
  tone,
  ...rest
}: WebsiteButtonProps) {
  const { waits, press } = useWebsitePress();
  const content =
    typeof children === "function" ? children(waits) : waits ? websiteWaitingText : (children as ComponentChildren);
  const shared = {
    ...rest,
    disabled: disabled === true || waits,
    "aria-busy": waits ? ("true" as const) : undefined,
    onClick: () => press(onPress),
  };
  if (plain) {
    return (
      <button type="button" class={className} {...shared}>
        {content}
      </button>
    );
  }
  return (
    <Button tone={tone} className={className} {...shared}>
      {content}
    </Button>
  );
}
