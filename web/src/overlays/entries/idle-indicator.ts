import '../fonts.css';
import '../base.css';
import '../pill.css';
import { mountIdleIndicator } from '../idleIndicator';

mountIdleIndicator();
