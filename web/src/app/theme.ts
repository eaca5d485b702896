import type { ThemeConfig } from 'antd';
import { colors } from '@/styles/colors';

export { colors };

export const theme: ThemeConfig = {
  token: {
    colorPrimary: colors.primary,
    colorPrimaryHover: colors.primaryHover,
    colorPrimaryActive: colors.primaryActive,
    colorPrimaryBg: colors.primaryBg,
    colorPrimaryBgHover: colors.primaryBgStrong,
    colorPrimaryBorder: colors.primaryBorder,
    colorLink: colors.primary,
    colorSuccess: colors.success,
    colorWarning: colors.warning,
    colorError: colors.error,
    colorText: colors.text,
    colorTextSecondary: colors.textSecondary,
    colorTextTertiary: colors.textTertiary,
    colorBgLayout: colors.page,
    colorBorder: colors.border,
    colorBorderSecondary: colors.border,
    fontFamily: "'Plus Jakarta Sans', system-ui, sans-serif",
    fontSize: 14,
    borderRadius: 12,
    borderRadiusLG: 18,
    controlHeight: 40,
    controlHeightLG: 48,
    controlHeightSM: 32,
  },
  components: {
    Card: { borderRadiusLG: 18 },
    Modal: { borderRadiusLG: 18 },
  },
};
