import js from "@eslint/js";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // The bundle is built from src/ alone: the test fake and the other test
    // support files stay out of it because no source file may import them.
    files: ["src/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/tests/**"], message: "Test support stays out of the production bundle." }] },
      ],
      // Amounts and counts read in US digits whatever the system's language.
      "no-restricted-syntax": [
        "error",
        {
          selector: "NewExpression[callee.object.name='Intl'][callee.property.name='NumberFormat'][arguments.length=0]",
          message: "Name the locale, or use usDigits from src/format/numbers.ts.",
        },
      ],
    },
  },
);
